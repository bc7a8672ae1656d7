// Validates the service's OpenAPI 3.1 document with @apidevtools/swagger-parser and with
// `redocly lint` (its recommended rules; warnings are shown, errors fail), and checks that it has
// the route table's operations, the bearer scheme on exactly the guarded ones.
// Usage: node validate_openapi.mjs <document URL> <work directory> <operations> <secured>
import { spawnSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import SwaggerParser from "@apidevtools/swagger-parser";

const [url, work, operations, secured] = process.argv.slice(2);
if (!url || !work || operations === undefined || secured === undefined) {
  console.error("usage: validate_openapi.mjs <document URL> <work directory> <operations> <secured>");
  process.exit(2);
}
const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");

const reply = await fetch(url);
if (reply.status !== 200) throw new Error(`GET ${url}: status ${reply.status}`);
const document = await reply.json();
if (document.openapi !== "3.1.0") throw new Error(`openapi ${document.openapi}, not 3.1.0`);
// validate() resolves references in place: keep the document as served for the counts.
await SwaggerParser.validate(structuredClone(document));

const file = join(work, "openapi.json");
writeFileSync(file, JSON.stringify(document));
const lint = spawnSync(join(root, "node_modules", ".bin", "redocly"), ["lint", file], {
  encoding: "utf8",
  // Nothing is sent anywhere: no usage data, no look-up of a newer version.
  env: { ...process.env, REDOCLY_TELEMETRY: "off", REDOCLY_SUPPRESS_UPDATE_NOTICE: "true" },
});
if (lint.status !== 0) {
  console.error(lint.stdout, lint.stderr);
  throw new Error(`redocly lint: exit ${lint.status}`);
}

const methods = ["get", "put", "post", "delete", "patch", "options", "head"];
const all = Object.values(document.paths).flatMap((item) =>
  methods.filter((m) => item[m]).map((m) => item[m]));
const guarded = all.filter((op) => JSON.stringify(op.security) === '[{"bearerAuth":[]}]');
const open = all.filter((op) => JSON.stringify(op.security) === "[]");
if (all.length !== Number(operations) || guarded.length !== Number(secured) ||
    guarded.length + open.length !== all.length) {
  throw new Error(`${all.length} operations, ${guarded.length} secured, ${open.length} open; ` +
                  `expected ${operations} and ${secured}`);
}
console.log(`valid OpenAPI 3.1 (swagger-parser, redocly lint): ${all.length} operations, ` +
            `${guarded.length} secured`);
