// Starts Twinform on this page: checks what the browser must offer, then
// loads the app (twinform.js) with its options from the page's address.
//   ?script=PATH   a runner script on this page's own server, played as the
//                  app starts (as twinform --script); other origins are refused.
(function () {
  "use strict";
  var note = document.getElementById("note");
  var canvas = document.getElementById("canvas");
  function say(text) {
    note.textContent = text;
    note.className = "shown";
    canvas.style.display = "none";
  }
  var probe = document.createElement("canvas");
  if (!probe.getContext("webgl2")) {
    say("Twinform needs WebGL 2, which this browser does not offer (or has turned off). " +
        "A current Chrome, Firefox, Safari or Edge runs it.");
    console.error("twinform: no WebGL 2 in this browser");
    return;
  }
  if (typeof SharedArrayBuffer === "undefined" || !self.crossOriginIsolated) {
    say("Twinform needs this page served cross-origin isolated (the Cross-Origin-Opener-Policy " +
        "and Cross-Origin-Embedder-Policy headers), as tools/web/serve.py serves it.");
    console.error("twinform: the page is not cross-origin isolated");
    return;
  }
  // The browser must not scroll, zoom or open menus while a finger is on the game.
  ["touchstart", "touchmove", "touchend", "gesturestart", "contextmenu"].forEach(function (name) {
    canvas.addEventListener(name, function (e) { e.preventDefault(); }, { passive: false });
  });
  document.addEventListener("touchmove", function (e) { e.preventDefault(); }, { passive: false });

  var params = new URLSearchParams(location.search);
  // The page is the host: the game's host texts arrive as "twinform-host"
  // events, answers go back through Module.twinformHostPost("OBJECT OPERATION TEXT").
  var args = ["--host-cmd", "page", "--data-dir", "/data",
              "--window", Math.max(1, innerWidth) + "x" + Math.max(1, innerHeight)];
  var script = params.get("script");
  var scriptUrl = null;
  if (script) {
    var u = new URL(script, location.href);
    if (u.origin !== location.origin) {
      console.error("twinform: script " + script + " is not on this page's server; ignored");
    } else {
      scriptUrl = u.href;
      args.push("--script", "/tmp/page-script.twscript");
    }
  }
  window.Module = {
    canvas: canvas,
    arguments: args,
    scriptUrl: scriptUrl,
    print: function (line) { console.log(line); },
    printErr: function (line) { console.error(line); },
    onAbort: function (what) { say("Twinform stopped: " + what); },
    twinformHostPost: function (line) {
      return !!window.Module.ccall("twinform_host_post", "number", ["string"], [String(line)]);
    },
  };
  var s = document.createElement("script");
  s.src = "twinform.js";
  s.onerror = function () { say("Twinform could not be loaded from this server."); };
  document.body.appendChild(s);
})();
