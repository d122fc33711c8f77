// The app in a real browser: headless Chromium driven by Playwright against
// the page served on 127.0.0.1 (tools/web/serve.py). Each case prints a line;
// the last line says "N passed, N failed" and the exit code is 1 when any
// failed.
//   node page_test.mjs SITE_DIR
// Chromium is found on PATH (or TWINFORM_CHROMIUM); playwright-core comes
// from NODE_PATH (tools/web.sh installs it into build-web/node).
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const { chromium } = require("playwright-core");

const site = path.resolve(process.argv[2] || "build-web/app/site");
const here = path.dirname(new URL(import.meta.url).pathname);
const serveScript = path.resolve(here, "../../tools/web/serve.py");
const caseSeconds = Number(process.env.TWINFORM_WEB_CASE_SECONDS || 120);

function findChromium() {
  if (process.env.TWINFORM_CHROMIUM) return process.env.TWINFORM_CHROMIUM;
  for (const dir of (process.env.PATH || "").split(":")) {
    for (const name of ["chromium", "chromium-browser"]) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  throw new Error("no chromium on PATH (set TWINFORM_CHROMIUM)");
}

// ---- the server, which the test stops and starts again on the same port ----
let server = null;
let port = 0;
async function startServer() {
  const portFile = path.join(os.tmpdir(), `twinform-web-port-${process.pid}`);
  fs.rmSync(portFile, { force: true });
  server = spawn("python3", [serveScript, "--root", site, "--port", String(port), "--port-file", portFile],
                 { stdio: ["ignore", "ignore", "inherit"] });
  for (let i = 0; i < 100 && !fs.existsSync(portFile); ++i) await sleep(100);
  if (!fs.existsSync(portFile)) throw new Error("the server did not start");
  port = Number(fs.readFileSync(portFile, "utf8"));
  fs.rmSync(portFile, { force: true });
}
async function stopServer() {
  if (!server) return;
  const s = server;
  server = null;
  const ended = new Promise((r) => s.once("exit", r));
  s.kill("SIGTERM");
  await Promise.race([ended, sleep(5000)]);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- the page's output: the app's JSON lines, page errors, GL complaints ----
class PageWatch {
  constructor(page) {
    this.lines = [];
    this.errors = [];
    this.glErrors = [];
    page.on("console", (m) => {
      const text = m.text();
      let j = null;
      try { j = JSON.parse(text); } catch { /* not one of the app's lines */ }
      this.lines.push({ text, j });
      if (/WebGL: |GL_INVALID|GL error/i.test(text)) this.glErrors.push(text);
      if (process.env.TWINFORM_WEB_TEST_VERBOSE) console.log("  page: " + text);
    });
    page.on("pageerror", (e) => this.errors.push(String(e)));
  }
  mark() { return this.lines.length; }
  find(pred, from = 0) {
    for (let i = from; i < this.lines.length; ++i) if (pred(this.lines[i])) return this.lines[i];
    return null;
  }
  async waitFor(pred, seconds, from = 0, what = "a line") {
    const end = Date.now() + seconds * 1000;
    for (;;) {
      const l = this.find(pred, from);
      if (l) return l;
      if (this.errors.length) throw new Error("page error: " + this.errors[0]);
      if (Date.now() > end) throw new Error(`no ${what} within ${seconds} s`);
      await sleep(100);
    }
  }
  scene(name, from, seconds = 30) {
    return this.waitFor((l) => l.j && l.j.type === "scene" && l.j.name === name, seconds, from,
                        `scene ${name}`);
  }
  log(re, from, seconds = 30) {
    return this.waitFor((l) => l.j && l.j.type === "log" && re.test(l.j.text), seconds, from,
                        `log line ${re}`);
  }
}

// Pixels of a screenshot: where a colour is, and how much of it.
async function colours(page) {
  const png = await page.screenshot();
  const b64 = png.toString("base64");
  return page.evaluate(async (data) => {
    const img = new Image();
    img.src = "data:image/png;base64," + data;
    await img.decode();
    const c = new OffscreenCanvas(img.width, img.height);
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const px = g.getImageData(0, 0, img.width, img.height).data;
    const kinds = {
      green: (r, gg, b) => r < 110 && gg > 170 && b < 140,      // the accept button
      yellow: (r, gg, b) => r > 220 && gg > 150 && gg < 215 && b < 100,  // titles
      orange: (r, gg, b) => r > 220 && gg > 120 && gg < 175 && b < 80,   // game one's card
    };
    const out = { width: img.width, height: img.height };
    for (const k of Object.keys(kinds)) out[k] = { n: 0, x: 0, y: 0 };
    for (let y = 0; y < img.height; ++y)
      for (let x = 0; x < img.width; ++x) {
        const i = (y * img.width + x) * 4;
        for (const k of Object.keys(kinds))
          if (kinds[k](px[i], px[i + 1], px[i + 2])) { out[k].n++; out[k].x += x; out[k].y += y; }
      }
    for (const k of Object.keys(kinds)) {
      const o = out[k];
      if (o.n) { o.x = Math.round(o.x / o.n); o.y = Math.round(o.y / o.n); }
      o.share = o.n / (img.width * img.height);
    }
    return out;
  }, b64);
}

// ---- cases ----
const results = [];
async function check(name, fn) {
  const started = Date.now();
  if (!server) await startServer();
  try {
    await Promise.race([fn(), sleep(caseSeconds * 1000).then(() => {
      throw new Error(`not done within ${caseSeconds} s`);
    })]);
    results.push(true);
    console.log(`PASS ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } catch (e) {
    results.push(false);
    console.log(`FAIL ${name}: ${e.message}`);
  }
}
function expect(cond, what) {
  if (!cond) throw new Error(what);
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), "twinform-web-profile-"));
let context = null;
let page = null;
let watch = null;
const args = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic"];
async function openBrowser() {
  context = await chromium.launchPersistentContext(profile, {
    executablePath: findChromium(), headless: true, args, hasTouch: true,
    viewport: { width: 800, height: 450 },
  });
  page = context.pages()[0] || (await context.newPage());
  watch = new PageWatch(page);
}
async function open(query = "") {
  const from = watch.mark();
  await page.goto(`http://127.0.0.1:${port}/${query}`);
  return from;
}
const bundleUrl = () => `http://127.0.0.1:${port}/content/Zyrvane.bundle`;

try {
  await startServer();
  await openBrowser();
  let start = 0;

  await check("the page starts and draws its first frame, with no page error", async () => {
    start = await open();
    await watch.log(/^the first frame is drawn$/, start, 60);
    await watch.scene("Consent", start, 30);
    await sleep(1000);
    expect(watch.errors.length === 0, "page errors: " + watch.errors.join("; "));
  });

  let consent = null;
  await check("the consent screen is drawn (its title and accept button in the screenshot)", async () => {
    consent = await colours(page);
    expect(consent.yellow.share > 0.002, `title colour on ${(consent.yellow.share * 100).toFixed(2)}% only`);
    expect(consent.green.share > 0.01, `accept button colour on ${(consent.green.share * 100).toFixed(2)}% only`);
    expect(consent.green.x > consent.width / 2, "the accept button is not on the right half");
  });

  await check("a tap on accept goes on to the loader, which opens the app menu", async () => {
    const from = watch.mark();
    await page.touchscreen.tap(consent.green.x, consent.green.y);
    await watch.scene("Loader", from, 10);
    await watch.scene("AppMenu", from, 90);
  });

  await check("a click on game one's card opens game one", async () => {
    await sleep(1500);
    const menu = await colours(page);
    expect(menu.orange.n > 1000, "no card of game one on the menu");
    const from = watch.mark();
    await page.mouse.click(menu.orange.x, menu.orange.y);
    await watch.scene("QEN_MainMenu", from, 30);
  });

  await check("a reload with the same profile keeps the stored consent", async () => {
    await sleep(3000);  // the page saves its store every two seconds
    const from = await open();
    await watch.scene("Consent", from, 60);
    // Nothing is tapped: the stored answer takes the app past the dialog.
    await watch.scene("Loader", from, 15);
  });

  // Game two's card on the app menu (the right one of the two).
  const gameTwo = { x: Math.round(800 * 0.64), y: Math.round(450 * 0.47) };
  await check("game two's bundle: with the server gone the download fails, with it back it downloads", async () => {
    const menu = await open();
    await watch.scene("AppMenu", menu, 90);
    await sleep(1500);
    await stopServer();
    let from = watch.mark();
    await page.mouse.click(gameTwo.x, gameTwo.y);
    await watch.log(/download of .*Zyrvane\.bundle failed/, from, 60);
    await startServer();
    await sleep(1000);
    from = watch.mark();
    await page.mouse.click(gameTwo.x, gameTwo.y);
    await watch.waitFor((l) => l.j && l.j.type === "scene" && l.j.name.startsWith("ZYR_"), 120, from,
                        "a scene of game two");
  });

  await check("a damaged cached bundle of game two is deleted and fetched again", async () => {
    const damaged = await page.evaluate(() => {
      const found = [];
      const walk = (dir) => {
        for (const n of Module.FS.readdir(dir)) {
          if (n === "." || n === "..") continue;
          const p = dir + "/" + n;
          const st = Module.FS.stat(p);
          if (Module.FS.isDir(st.mode)) walk(p);
          else if (/Zyrvane/.test(n)) found.push(p);
        }
      };
      walk("/data");
      for (const p of found) Module.FS.writeFile(p, new Uint8Array(4096).fill(7));
      return new Promise((r) => Module.FS.syncfs(false, () => r(found)));
    });
    expect(damaged.length > 0, "no cached bundle of game two under /data");
    const from = await open();
    await watch.scene("AppMenu", from, 90);
    await sleep(1500);
    await page.mouse.click(gameTwo.x, gameTwo.y);
    await watch.log(/unloadable cached bundle|damaged/, from, 60);
    await watch.waitFor((l) => l.j && l.j.type === "scene" && l.j.name.startsWith("ZYR_"), 120, from,
                        "a scene of game two");
  });

  await check("a runner script from the page's address plays game one's first mission to a win", async () => {
    const from = await open("?script=demo/demo.twscript");
    // The demo upgrades the gun and reads its level once at the mission's start point...
    await watch.waitFor((l) => l.j && l.j.type === "value" && l.j.what === "prefs" && l.j.key === "QEN_gunLevel",
                        150, from, "the play scene");
    await watch.waitFor((l) => l.j && l.j.type === "scene" && l.j.name === "QEN_GamePlay", 1, from, "the play scene");
    // ...and reads the score once the win dialog shows: 100 for each of the three soldiers.
    const score = await watch.waitFor((l) => l.j && l.j.type === "value" && l.j.key === "QEN_score", 150, from,
                                      "the win dialog");
    expect(score.j.value >= 300, "score " + score.j.value + " after the mission");
    const err = watch.find((l) => l.j && l.j.type === "error", from);
    expect(!err, "the script failed: " + (err && err.text));
  });

  await check("no GL error and no page error in the whole run", async () => {
    expect(watch.errors.length === 0, "page errors: " + watch.errors.join("; "));
    expect(watch.glErrors.length === 0, "GL errors: " + watch.glErrors.slice(0, 3).join("; "));
  });
} catch (e) {
  console.log("FAIL the browser test could not run: " + e.message);
  results.push(false);
} finally {
  if (context) await context.close().catch(() => {});
  await stopServer();
  fs.rmSync(profile, { recursive: true, force: true });
}
const passed = results.filter((r) => r).length;
console.log(`${passed} passed, ${results.length - passed} failed`);
process.exit(results.length - passed ? 1 : 0);
