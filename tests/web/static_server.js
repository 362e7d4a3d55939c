// A plain static file server for the page's tests and benchmarks: the files of one folder,
// no special headers (as any static host serves them), on 127.0.0.1.
"use strict";
const http = require("node:http");
const fs = require("node:fs");
const path = require("node:path");

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
  ".json": "application/json",
};

// Resolves to { server, url, bytesServed() } once listening (port 0: any free port).
function serveFolder(folder, port = 0) {
  let bytes = 0;
  const root = path.resolve(folder);
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    const file = path.join(root, name.endsWith("/") ? `${name}index.html` : name);
    if (!file.startsWith(root + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
        return;
      }
      bytes += data.length;
      response.writeHead(200, {
        "Content-Type": types[path.extname(file)] || "application/octet-stream",
        "Content-Length": data.length,
      });
      response.end(data);
    });
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      resolve({ server, url: `http://127.0.0.1:${server.address().port}/`, bytesServed: () => bytes });
    });
  });
}

module.exports = { serveFolder };

if (require.main === module) {
  const folder = process.argv[2] || ".";
  const port = Number(process.argv[3] || 8080);
  serveFolder(folder, port).then(({ url }) => console.log(url.replace("127.0.0.1", "localhost")));
}
