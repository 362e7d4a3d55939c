// The published folder, build-web/site/, holds the page's files and nothing else: every file of
// the page's sources that the browser loads (host/web/page/*.html, *.css, *.js) and the program
// as pelundo3.js + pelundo3.wasm; no build file, library, test binary or test output.
// Needs PELUNDO3_WEB_BUILD (build-web).
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { site } = require("./page_support.js");

const pageSources = path.join(__dirname, "..", "..", "host", "web", "page");

test("the site folder holds the page's files and nothing else", () => {
  const expected = fs
    .readdirSync(pageSources)
    .filter((name) => /\.(html|css|js)$/.test(name))
    .concat(["pelundo3.js", "pelundo3.wasm"])
    .sort();
  const entries = fs.readdirSync(site, { withFileTypes: true });
  for (const entry of entries) assert.ok(entry.isFile(), `${entry.name} is not a plain file`);
  assert.deepEqual(entries.map((entry) => entry.name).sort(), expected);
});
