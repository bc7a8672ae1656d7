// The Swagger UI in headless Chromium against a running service: every operation is rendered,
// and "Try it out" on GET /api/v1/me sends the authorised token behind "Bearer " (a bare token
// gets the prefix, a pasted "Bearer <token>" is sent unchanged) and shows 200.
// Usage: node swagger_ui.mjs <service base URL> <operations> <access token>
import { chromium } from "playwright-core";

const [base, operations, token] = process.argv.slice(2);
if (!base || operations === undefined || !token) {
  console.error("usage: swagger_ui.mjs <service base URL> <operations> <access token>");
  process.exit(2);
}

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
});
let failures = 0;
function check(ok, what) {
  console.log(`${ok ? "ok" : "FAILED"}: ${what}`);
  if (!ok) failures++;
}

try {
  const page = await browser.newPage();
  // Loopback only: anything else the page asks for is refused.
  await page.route("**/*", (route) => {
    const host = new URL(route.request().url()).hostname;
    return host === "127.0.0.1" || host === "localhost" ? route.continue() : route.abort();
  });

  await page.goto(`${base}/swagger/index.html`);
  const blocks = page.locator(".opblock");
  await blocks.nth(Number(operations) - 1).waitFor({ timeout: 30000 });
  check((await blocks.count()) === Number(operations),
        `${await blocks.count()} operations rendered, ${operations} in the route table`);

  async function authorise(value) {
    await page.locator(".auth-wrapper .authorize").click();
    const dialog = page.locator(".modal-ux");
    const logout = dialog.locator("button.auth", { hasText: "Logout" });
    if (await logout.count()) await logout.click();
    await dialog.locator("input#api_key_value").fill(value);
    await dialog.locator("button.authorize").click();
    await dialog.locator("button.btn-done").click();
  }

  // Runs GET /api/v1/me from the UI; the Authorization header sent and the status shown.
  const me = page.locator("#operations-User-get_api_v1_me");
  async function tryMe() {
    if (!(await me.locator(".opblock-body").count())) await me.locator(".opblock-summary").click();
    const tryOut = me.locator("button.try-out__btn");
    if ((await tryOut.textContent()).trim() === "Try it out") await tryOut.click();
    const [request] = await Promise.all([
      page.waitForRequest((r) => new URL(r.url()).pathname === "/api/v1/me"),
      me.locator("button.execute").click(),
    ]);
    const status = me.locator(".live-responses-table .response .response-col_status").first();
    await status.waitFor();
    const shown = (await status.textContent()).trim();
    const header = (await request.allHeaders())["authorization"];
    await me.locator("button.btn-clear").click();
    return { header, shown };
  }

  await authorise(token);
  let sent = await tryMe();
  check(sent.header === `Bearer ${token}`, "a bare token is sent as \"Bearer <token>\"");
  check(sent.shown === "200", `GET /api/v1/me shows ${sent.shown}`);

  await authorise(`Bearer ${token}`);
  sent = await tryMe();
  check(sent.header === `Bearer ${token}`, "a pasted \"Bearer <token>\" is sent unchanged");
  check(sent.shown === "200", `GET /api/v1/me shows ${sent.shown}`);
} finally {
  await browser.close();
}
console.log(`${failures === 0 ? "passed" : "failed"}: Swagger UI in Chromium`);
process.exit(failures === 0 ? 0 : 1);
