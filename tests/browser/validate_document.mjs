// Validates the service's API document as Swagger 2.0 and checks its operation counts.
// Usage: node validate_document.mjs <document URL> <operations> <secured operations>
import SwaggerParser from "@apidevtools/swagger-parser";

const [url, operations, secured] = process.argv.slice(2);
if (!url || operations === undefined || secured === undefined) {
  console.error("usage: validate_document.mjs <document URL> <operations> <secured operations>");
  process.exit(2);
}

const answer = await fetch(url);
if (answer.status !== 200) throw new Error(`GET ${url}: status ${answer.status}`);
const document = await answer.json();
// validate() resolves references in place: keep the document as served for the counts.
await SwaggerParser.validate(structuredClone(document));

const methods = ["get", "put", "post", "delete", "patch", "options", "head"];
const all = Object.values(document.paths).flatMap((item) =>
  methods.filter((m) => item[m]).map((m) => item[m]));
const guarded = all.filter((op) => JSON.stringify(op.security) === '[{"BearerAuth":[]}]');
if (all.length !== Number(operations) || guarded.length !== Number(secured)) {
  throw new Error(`${all.length} operations, ${guarded.length} secured; ` +
                  `expected ${operations} and ${secured}`);
}
console.log(`valid Swagger 2.0: ${all.length} operations, ${guarded.length} secured`);
