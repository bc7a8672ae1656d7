// Validates real answers of the service against its OpenAPI 3.1 document: each answer's status
// must be documented for its operation, its body must match that status's schema (JSON Schema
// 2020-12, by ajv: no key the schema does not name, no value of another type, no required key
// missing), the headers it carries from the document's list must be documented for it, a key a
// schema marks optional must be left out by at least one answer, and every operation of the
// document must have an answer.
// Usage: node validate_answers.mjs <document URL> <answers file>
// The answers file is a JSON array of {method, path, status, headers, body}; body is the text.
import { readFileSync } from "node:fs";
import Ajv2020 from "ajv/dist/2020.js";
import addFormats from "ajv-formats";

const [url, answersFile] = process.argv.slice(2);
if (!url || !answersFile) {
  console.error("usage: validate_answers.mjs <document URL> <answers file>");
  process.exit(2);
}

const reply = await fetch(url);
if (reply.status !== 200) throw new Error(`GET ${url}: status ${reply.status}`);
const document = await reply.json();
const answers = JSON.parse(readFileSync(answersFile, "utf8"));

// The document's named schemas as one JSON Schema, its references rewritten to point there.
const local = (schema) =>
  JSON.parse(JSON.stringify(schema).replaceAll('"#/components/schemas/', '"velbrook#/$defs/'));
const ajv = new Ajv2020({ strict: true, allowUnionTypes: true, allErrors: true });
addFormats(ajv);
ajv.addSchema({ $id: "velbrook", $defs: local(document.components.schemas) });

const methods = ["get", "put", "post", "delete", "patch"];
const operations = Object.entries(document.paths).flatMap(([path, item]) =>
  methods.filter((m) => item[m]).map((m) => ({
    key: `${m.toUpperCase()} ${path}`,
    // A templated path as a pattern; paths with fewer parameters are tried first.
    pattern: new RegExp(`^${path.replace(/\{[^}]+\}/g, "[^/]+")}$`),
    params: (path.match(/\{/g) || []).length,
    method: m,
    operation: item[m],
  })));
operations.sort((a, b) => a.params - b.params);
const documentedHeaders = new Set(Object.keys(document.components.headers || {}).map(
  (name) => name.toLowerCase()));

const failures = [];
const answered = new Set();
// "Schema.key" → how often an optional key was sent and left out.
const optionalKeys = new Map();
const compiled = new Map();
function validator(schema) {
  const text = JSON.stringify(local(schema));
  if (!compiled.has(text)) compiled.set(text, ajv.compile(JSON.parse(text)));
  return compiled.get(text);
}
function resolve(schema) {
  const ref = schema.$ref;
  if (!ref) return { schema, name: null };
  const name = ref.slice(ref.lastIndexOf("/") + 1);
  return { schema: document.components.schemas[name], name };
}

// Walks a valid body along its schema, counting each optional key as sent or left out.
function observe(given, value, place) {
  const { schema, name } = resolve(given);
  const where = name || place;
  if (schema.oneOf) {
    const branch = schema.oneOf.find((candidate) => validator(candidate)(value));
    return observe(branch, value, where);
  }
  if (schema.type === "array" && Array.isArray(value)) {
    for (const item of value) observe(schema.items, item, `${where}[]`);
  } else if (schema.type === "object" && value && typeof value === "object") {
    for (const [key, property] of Object.entries(schema.properties || {})) {
      const sent = Object.hasOwn(value, key);
      if (!(schema.required || []).includes(key)) {
        const count = optionalKeys.get(`${where}.${key}`) || { sent: 0, left: 0 };
        count[sent ? "sent" : "left"]++;
        optionalKeys.set(`${where}.${key}`, count);
      }
      if (sent && value[key] !== null) observe(property, value[key], `${where}.${key}`);
    }
  }
}

for (const answer of answers) {
  const what = `${answer.method} ${answer.path} → ${answer.status}`;
  const found = operations.find((op) =>
    op.method === answer.method.toLowerCase() && op.pattern.test(answer.path));
  if (!found) {
    failures.push(`${what}: no operation in the document`);
    continue;
  }
  answered.add(found.key);
  const response = found.operation.responses[String(answer.status)];
  if (!response) {
    failures.push(`${what}: status not documented for ${found.key}`);
    continue;
  }
  for (const header of Object.keys(answer.headers)) {
    const listed = Object.keys(response.headers || {}).map((name) => name.toLowerCase());
    if (documentedHeaders.has(header.toLowerCase()) && !listed.includes(header.toLowerCase())) {
      failures.push(`${what}: header ${header} sent but not documented for this answer`);
    }
  }
  const content = response.content?.["application/json"];
  if (!content) {
    if (answer.body !== "") failures.push(`${what}: a body where the document has none`);
    continue;
  }
  let body;
  try {
    body = JSON.parse(answer.body);
  } catch {
    failures.push(`${what}: the body is not JSON: ${answer.body.slice(0, 200)}`);
    continue;
  }
  const validate = validator(content.schema);
  if (!validate(body)) {
    failures.push(`${what}: ${ajv.errorsText(validate.errors)}\n  body: ${answer.body.slice(0, 400)}`);
    continue;
  }
  observe(content.schema, body, found.key);
}

for (const op of operations) {
  if (!answered.has(op.key)) failures.push(`${op.key}: no answer of this operation was checked`);
}
for (const [key, count] of optionalKeys) {
  if (count.left === 0) {
    failures.push(`${key}: marked optional, but all ${count.sent} answers sent it`);
  }
}

if (failures.length) {
  console.error(failures.join("\n"));
  console.error(`${failures.length} failures in ${answers.length} answers`);
  process.exit(1);
}
console.log(`${answers.length} answers of ${answered.size} operations match the document; ` +
            `${optionalKeys.size} optional keys each left out at least once`);
