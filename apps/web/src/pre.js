// Runs inside twinform.js before the app starts: the player's files in /data
// come from the browser's storage (IndexedDB) and go back to it after the
// store's flushes and when the page is hidden; a runner script named by the
// page is fetched into /tmp. Storage the browser refuses (private browsing)
// or that is full leaves the game playing from memory, said once.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  var storeOn = true;
  var syncing = false, again = false;
  function line(level, text) {
    // The same JSON lines as the app's own log.
    var l = JSON.stringify({ t: 0, frame: 0, type: "log", level: level, text: text });
    (level === "info" ? console.log : console.warn)(l);
  }
  function storeOff(why) {
    if (!storeOn) return;
    storeOn = false;
    line("warning", "the browser's storage cannot be used (" + why +
         "): the game plays on, but progress will not be kept");
  }
  function save() {
    if (!storeOn) return;
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) storeOff(String(err && (err.name || err.message || err)) || "write refused");
      if (again) { again = false; save(); }
    });
  }
  Module.twinformSaveStore = save;
  FS.mkdir("/data");
  try {
    FS.mount(IDBFS, {}, "/data");
  } catch (e) {
    storeOff(String(e));
  }
  if (storeOn) {
    addRunDependency("twinform-store");
    var done = false;
    var finish = function (err) {
      if (done) return;
      done = true;
      if (err) storeOff(String(err && (err.name || err.message || err)) || "read refused");
      removeRunDependency("twinform-store");
    };
    try {
      if (typeof indexedDB === "undefined" || !indexedDB) throw new Error("no IndexedDB");
      FS.syncfs(true, finish);
    } catch (e) {
      finish(e);
    }
    // A browser that never answers must not hold the game.
    setTimeout(function () { finish(done ? null : "no answer"); }, 5000);
  }
  // The store's flushes land in /data: written (when changed) and saved every
  // two seconds, as a page can go at any time, and at once when the page
  // goes to the background or away.
  setInterval(function () {
    if (Module._twinform_store_flush && storeOn) Module._twinform_store_flush();
    save();
  }, 2000);
  var hidden = function () {
    if (Module._twinform_page_hidden) Module._twinform_page_hidden();
    save();
  };
  document.addEventListener("visibilitychange", function () {
    if (document.visibilityState === "hidden") hidden();
  });
  addEventListener("pagehide", hidden);

  if (Module.scriptUrl) {
    addRunDependency("twinform-script");
    fetch(Module.scriptUrl).then(function (r) {
      if (!r.ok) throw new Error("HTTP status " + r.status);
      return r.text();
    }).then(function (text) {
      FS.writeFile("/tmp/page-script.twscript", text);
    }).catch(function (e) {
      line("error", "script " + Module.scriptUrl + " could not be fetched: " + e);
      FS.writeFile("/tmp/page-script.twscript", "");
    }).finally(function () {
      removeRunDependency("twinform-script");
    });
  }
});
