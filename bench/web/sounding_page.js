// The page of a built site in headless chromium, loaded to its first question with its sound
// running (the click on the screen that a browser asks for before it plays audio). close()
// ends the browser and the server.
"use strict";
const { launchBrowser } = require("../../tests/web/browser.js");
const { serveFolder } = require("../../tests/web/static_server.js");

async function openSoundingPage(folder) {
  const server = await serveFolder(folder);
  const { browser, close } = await launchBrowser();
  const page = await browser.newPage();
  await page.goto(server.url, { waitUntil: "load" });
  await page.waitForFunction(() => window.pelundo3?.firstPromptMs != null);
  await page.click("#screen");
  await page.waitForFunction(() => window.pelundo3.audioState === "running");
  return {
    page,
    close: async () => {
      await close();
      server.server.close();
    },
  };
}

module.exports = { openSoundingPage };
