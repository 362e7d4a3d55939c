// Page load to the program's first question, and what the page loads, from a local static
// server in headless chromium. Targets: first question within 1 s, everything under 3 MB.
// usage: node bench/web/page_load_bench.js [BUILD_WEB_DIR] [LOADS]
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { launchBrowser } = require("../../tests/web/browser.js");
const { serveFolder } = require("../../tests/web/static_server.js");

async function main() {
  const folder = path.resolve(process.argv[2] || "build-web/site");
  const loads = Number(process.argv[3] || 10);
  const server = await serveFolder(folder);
  const { browser, close } = await launchBrowser();
  const times = [];
  let bytes = 0;
  for (let i = 0; i < loads; i++) {
    const before = server.bytesServed();
    // A fresh context each time: nothing comes from the browser's cache.
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.goto(server.url, { waitUntil: "load" });
    await page.waitForFunction(() => window.pelundo3?.firstPromptMs != null);
    times.push(await page.evaluate(() => window.pelundo3.firstPromptMs));
    bytes = server.bytesServed() - before;
    await context.close();
  }
  await close();
  server.server.close();
  times.sort((a, b) => a - b);
  const wasm = fs.statSync(path.join(folder, "pelundo3.wasm")).size;
  console.log(`first question after load: median ${times[Math.floor(times.length / 2)].toFixed(0)} ms, ` +
    `worst ${times[times.length - 1].toFixed(0)} ms over ${loads} loads (target < 1000 ms)`);
  console.log(`pelundo3.wasm: ${(wasm / 1024).toFixed(0)} KiB; everything the page loads: ` +
    `${(bytes / 1024).toFixed(0)} KiB (target < 3 MB)`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
