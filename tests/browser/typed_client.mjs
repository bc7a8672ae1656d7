// Generates TypeScript types from the service's OpenAPI document with openapi-typescript and
// compiles typed_client.ts against them with tsc (strict). Then the same with the token pair's
// access_token taken out of the document: that must no longer compile, which shows the client's
// compilation rests on the document.
// Usage: node typed_client.mjs <document URL> <work directory>
import { spawnSync } from "node:child_process";
import { copyFileSync, mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import openapiTS, { astToString } from "openapi-typescript";

const [url, work] = process.argv.slice(2);
if (!url || !work) {
  console.error("usage: typed_client.mjs <document URL> <work directory>");
  process.exit(2);
}
const here = dirname(fileURLToPath(import.meta.url));
const tsc = join(here, "..", "..", "node_modules", "typescript", "bin", "tsc");

const reply = await fetch(url);
if (reply.status !== 200) throw new Error(`GET ${url}: status ${reply.status}`);
const document = await reply.json();

// The client compiled against types generated from `source`, in a directory of its own.
async function compile(source, directory) {
  mkdirSync(directory, { recursive: true });
  writeFileSync(join(directory, "velbrook-api.d.ts"), astToString(await openapiTS(source)));
  copyFileSync(join(here, "typed_client.ts"), join(directory, "typed_client.ts"));
  return spawnSync(process.execPath, [tsc, "--strict", "--noEmit", "--target", "es2022",
    "--module", "es2022", "--moduleResolution", "bundler", "--lib", "es2022,dom",
    join(directory, "typed_client.ts")], { encoding: "utf8" });
}

const typed = await compile(structuredClone(document), join(work, "typed"));
if (typed.status !== 0) {
  console.error(typed.stdout, typed.stderr);
  throw new Error("the client does not compile against the document's types");
}

const changed = structuredClone(document);
const pair = changed.components.schemas.TokenPair;
delete pair.properties.access_token;
pair.required = pair.required.filter((key) => key !== "access_token");
const broken = await compile(changed, join(work, "changed"));
if (broken.status === 0 || !broken.stdout.includes("access_token")) {
  console.error(broken.stdout, broken.stderr);
  throw new Error("the client still compiles with access_token taken out of the document");
}
console.log("typed_client.ts compiles against the generated types, and not once " +
            "access_token is taken out of the document");
