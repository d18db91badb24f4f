// The page around the planner: loading its code and data (saying what failed),
// the keys it reads, its files (the bundled data and the settings, kept in the
// browser's IndexedDB), its printouts and its end. Everything the page needs
// is served beside it; nothing is fetched from elsewhere. The screen's fit and
// the touch keys are in zwr-screen.js, the settings panel in zwr-panel.js.
//
// window.zwr shows the page's state to people and tests:
//   state       "loading", "running" (the planner works), "waiting" (it waits
//               for a key), "ending" (its files are being stored), "ended",
//               "failed" (the code or data could not be loaded)
//   received, consumed   keys taken from the keyboard and read by the planner
//   frames      frames drawn; firstFrameMs: load to the first frame
//   latencies   ms from a key to the planner waiting again with its frame drawn
//   printouts   the printouts' texts; exitStatus once ended
//   storage     "opening", "kept" (settings are kept) or "unavailable"
//   offline     true once the page, code and data are cached for offline use
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const adapter = params.get('adapter');
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const barText = document.getElementById('bar-text');
  const printout = document.getElementById('printout');

  // The state is also the page's data-state attribute (for a look at the
  // page without script, such as a headless browser's --dump-dom), there with
  // "running" for both running and waiting (written at every key, the
  // attribute made the browser check the page's styles each time).
  let state = null;
  const zwr = {
    get state() { return state; },
    set state(value) {
      state = value;
      const shown = value === 'waiting' ? 'running' : value;
      if (document.documentElement.dataset.state !== shown) document.documentElement.dataset.state = shown;
    },
    received: 0,
    consumed: 0,
    frames: 0,
    firstFrameMs: null,
    latencies: [],
    printouts: [],
    exitStatus: null,
    storage: 'opening',
    offline: false,
    problem: null,
  };
  window.zwr = zwr;
  zwr.state = 'loading';

  // Keys that give no text, numbered as the planner's web backend knows them
  // (src/platform/webkeys.h); a typed character is key 0 with its code point.
  const namedKeys = {
    Enter: 1, Tab: 2, Escape: 3, Backspace: 4, F7: 5,
    ArrowUp: 6, ArrowDown: 7, PageUp: 8, PageDown: 9,
  };
  const keys = [];  // keys the planner has not read yet (also those typed while loading)
  let keyWaiter = null;
  let keySince = null;  // when the oldest key not yet answered arrived

  function takeKey(packed) {
    zwr.consumed++;
    zwr.state = 'running';
    return packed;
  }

  function accepting() {
    return zwr.state !== 'ending' && zwr.state !== 'ended' && zwr.state !== 'failed';
  }

  function sendPacked(packed) {
    zwr.received++;
    if (keySince === null) keySince = performance.now();
    if (keyWaiter) {
      const wake = keyWaiter;
      keyWaiter = null;
      wake(takeKey(packed >>> 0));
    } else {
      keys.push(packed >>> 0);
    }
  }

  // The keys of the page's other parts (on-screen keys, the device keyboard).
  const planKeys = {
    named(name) {
      if (!accepting() || !(name in namedKeys)) return;
      sendPacked(namedKeys[name] << 24);
    },
    text(text) {
      if (!accepting()) return;
      for (const ch of text) {
        if (ch === '\n') planKeys.named('Enter');
        else sendPacked(ch.codePointAt(0) & 0xFFFFFF);
      }
    },
  };

  window.addEventListener('keydown', (event) => {
    if (!accepting() || zwrPanel.isOpen()) return;
    if (event.isComposing || event.keyCode === 229) return;  // the input method's, see zwr-screen.js
    if (event.key in namedKeys) {
      event.preventDefault();  // Tab would move the focus, F7 start caret browsing
      planKeys.named(event.key);
      return;
    }
    const altGr = event.getModifierState && event.getModifierState('AltGraph');
    if (event.ctrlKey && !altGr) return;
    if (event.metaKey || (event.altKey && !altGr)) return;
    const chars = Array.from(event.key);
    if (chars.length !== 1) return;  // Shift, dead keys and the like
    event.preventDefault();
    planKeys.text(chars[0]);
  });

  function setBar(...parts) {
    barText.replaceChildren(...parts);
  }

  function button(text, action) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = text;
    b.addEventListener('click', action);
    return b;
  }

  // A failure that stops the planner: what failed, and a way to try again.
  function fail(what, detail) {
    if (zwr.state === 'failed') return;
    zwr.state = 'failed';
    zwr.problem = what + (detail ? ': ' + detail : '');
    document.getElementById('problem-text').textContent = what;
    document.getElementById('problem-detail').textContent = detail || '';
    setBar();
    document.body.classList.add('failed');
    document.getElementById('retry').focus();
  }

  // The ExitStatus that ends the program normally is thrown through the
  // browser's event loop: it is no error.
  function isExit(reason) {
    return reason && reason.name === 'ExitStatus' && zwr.exitStatus !== null;
  }
  window.addEventListener('error', (e) => { if (isExit(e.error)) e.preventDefault(); });
  window.addEventListener('unhandledrejection', (e) => { if (isExit(e.reason)) e.preventDefault(); });

  // The files. /zwr is the planner's directory, kept in IndexedDB: the data
  // set is copied there from the bundle (where it differs), the settings
  // "params.ra" the planner wrote stay. The planner replaces its settings
  // through a temporary file and a rename, all within one step of its own;
  // the directory is stored only while the planner waits for a key or after
  // it has ended, and IDBFS stores all changes of one pass in one
  // transaction, so IndexedDB holds the old settings or the new, never a part.
  // A wait stores once the planner has waited a second (a pass reads the
  // whole store; after every key it slowed the next), the end, a save of the
  // panel and the page being hidden store at once.
  // Where the browser's storage fails or does not answer, the planner runs
  // on a directory in memory and the bar says that settings are not kept.
  const storageWait = 3000;  // ms; under a virtual time budget it never answers
  const storeQuiet = 1000;   // ms of waiting before the files are stored
  let storeTimer = null;
  let storing = false;
  let storeAgain = false;
  let storeDone = [];
  let lastWait = 0;
  function storeSoon() {
    lastWait = performance.now();
    if (storeTimer === null) storeTimer = setTimeout(storeWhenQuiet, storeQuiet);
  }

  function storeWhenQuiet() {
    const left = lastWait + storeQuiet - performance.now();
    if (left > 0 || zwr.state !== 'waiting') {
      storeTimer = setTimeout(storeWhenQuiet, Math.max(left, 100));
      return;
    }
    storeFiles();
  }

  function storeFiles(done) {
    clearTimeout(storeTimer);
    storeTimer = null;
    if (done) storeDone.push(done);
    if (zwr.storage !== 'kept') {
      const callbacks = storeDone;
      storeDone = [];
      callbacks.forEach((f) => f());
      return;
    }
    if (storing) {
      storeAgain = true;
      return;
    }
    storing = true;
    Module.FS.syncfs(false, (error) => {
      storing = false;
      if (error) storageFailed('the settings could not be stored', error);
      if (storeAgain) {
        storeAgain = false;
        storeFiles();
        return;
      }
      const callbacks = storeDone;
      storeDone = [];
      callbacks.forEach((f) => f());
    });
  }
  window.zwrStoreFiles = storeFiles;

  function storageFailed(what, error) {
    zwr.storage = 'unavailable';
    const detail = error ? ' (' + (error.message || error.name || error) + ')' : '';
    setBar('Browser storage: ' + what + detail + '. The planner runs, but its settings are not kept.',
           button('Try again', () => location.reload()));
  }

  function sameBytes(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }

  // Before the program: the stored directory is read back from IndexedDB,
  // once the database answers.
  function readStoredFiles() {
    const FS = Module.FS;
    const IDBFS = FS.filesystems.IDBFS;
    FS.mkdir('/zwr');
    Module.addRunDependency('zwr-files');
    let settled = false;
    const settle = (kept, what, error) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      if (kept) {
        zwr.storage = 'kept';
      } else {
        storageFailed(what, error);
      }
      Module.removeRunDependency('zwr-files');
    };
    const timer = setTimeout(() => settle(false, 'it does not answer'), storageWait);
    try {
      IDBFS.getDB('/zwr', (error) => {
        if (settled) return;
        if (error) {
          settle(false, 'it cannot be opened', error);
          return;
        }
        // The database answered: its files are read however long that
        // takes (a read given up on would fill the directory later).
        clearTimeout(timer);
        FS.mount(IDBFS, {}, '/zwr');
        FS.syncfs(true, (readError) => {
          if (readError) console.warn('zwr: the stored files could not be read', readError);
          settle(!readError, 'the stored files could not be read', readError);
        });
      });
    } catch (error) {
      settle(false, 'it cannot be opened', error);
    }
  }

  // Once the bundle is unpacked too: the data set is brought up to date.
  function copyBundle() {
    const FS = Module.FS;
    for (const name of FS.readdir('/bundle')) {
      if (name === '.' || name === '..') continue;
      const target = '/zwr/' + name;
      const bundled = FS.readFile('/bundle/' + name);
      let present = null;
      try { present = FS.readFile(target); } catch (e) { present = null; }
      if (present && (name === 'params.ra' || sameBytes(present, bundled))) continue;
      FS.writeFile(target, bundled);
    }
    FS.chdir('/zwr');
  }

  // A printout: printed once through the browser's print dialog, on a page
  // that shows only the printout; the bar offers it as a download.
  function offerPrintout(text) {
    zwr.printouts.push(text);
    printout.textContent = text;
    const download = button('Download the printout', () => {
      const url = URL.createObjectURL(new Blob([text], { type: 'text/plain;charset=utf-8' }));
      const link = document.createElement('a');
      link.href = url;
      link.download = 'zwr-route.txt';
      link.click();
      setTimeout(() => URL.revokeObjectURL(url), 10000);
    });
    download.id = 'download';
    setBar('Route printed.', download, button('Print again', () => window.print()),
           button('Close', () => setBar()));
    if (params.get('print') !== 'off') setTimeout(() => window.print(), 0);
  }

  // The code and data, each fetched by the page so that a failure names its
  // file and the server's answer. The code is compiled as it streams in (and
  // the browser keeps the compiled code for the next visit).
  async function fetchFile(name, what) {
    let response;
    try {
      response = await fetch(name);
    } catch (error) {
      throw { what, detail: name + ': ' + (error.message || error) };
    }
    if (!response.ok) throw { what, detail: `${name}: HTTP ${response.status} ${response.statusText}`.trim() };
    return response;
  }

  async function fileBytes(name, what) {
    const response = await fetchFile(name, what);
    try {
      return await response.arrayBuffer();
    } catch (error) {
      throw { what, detail: name + ': ' + (error.message || error) };
    }
  }

  function runScript(bytes) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = URL.createObjectURL(new Blob([bytes], { type: 'text/javascript' }));
      script.onload = resolve;
      script.onerror = () => reject({ what: "The planner's code could not be started", detail: 'zwr.js' });
      document.body.appendChild(script);
    });
  }

  const code = "The planner's code could not be loaded";
  async function start() {
    try {
      const [script, wasm, data] = await Promise.all([
        fileBytes('zwr.js', code), fetchFile('zwr.wasm', code),
        fileBytes('zwr.data', "The planner's data could not be loaded")]);
      window.Module = planner(wasm, data);
      await runScript(script);
    } catch (error) {
      fail(error.what || code, error.detail || String(error));
    }
  }

  // The compiled code from the fetched response; where the browser cannot
  // compile a stream (a server that does not call it application/wasm), from
  // its bytes.
  function instantiate(response, imports, done) {
    const fallback = response.clone();
    WebAssembly.instantiateStreaming(response, imports)
      .catch(() => fallback.arrayBuffer().then((bytes) => WebAssembly.instantiate(bytes, imports)))
      .then((result) => done(result.instance, result.module))
      .catch((error) => fail("The planner's code could not be started", 'zwr.wasm: ' + (error.message || error)));
    return {};
  }

  function planner(wasm, data) {
    return {
      instantiateWasm: (imports, done) => instantiate(wasm, imports, done),
      getPreloadedPackage: () => data,
      preRun: [
        () => {
          if (adapter === 'ega' || adapter === 'cga' || adapter === 'vga') ENV.ZWR_ADAPTER = adapter;
          ENV.ZWR_DISPLAY = 'web';
        },
        readStoredFiles,
      ],
      print: (text) => (zwrPanel.output ? zwrPanel.output.push(text) : console.log(text)),
      printErr: (text) => (zwrPanel.errors ? zwrPanel.errors.push(text) : console.warn(text)),
      onAbort: (what) => fail("The planner's code could not be started", 'zwr.wasm: ' + what),
      onRuntimeInitialized: () => {
        copyBundle();
        zwr.state = 'running';
        if (zwr.storage === 'kept') setBar();
      },
      zwrOpen(width, height) {
        canvas.width = width;
        canvas.height = height;
        zwrScreen.fit();
      },
      zwrClose() {
        context.fillStyle = '#000';
        context.fillRect(0, 0, canvas.width, canvas.height);
      },
      // The rectangle (left, firstRow, columns, rows) of the frame onto the
      // canvas: its RGBA pixels, row after row, are at rgba in the module's
      // memory.
      zwrDraw(rgba, width, height, left, firstRow, columns, rows) {
        if (canvas.width !== width || canvas.height !== height) Module.zwrOpen(width, height);
        const pixels = new Uint8ClampedArray(Module.HEAPU8.buffer, rgba, columns * rows * 4);
        context.putImageData(new ImageData(pixels, columns, rows), left, firstRow);
        if (zwr.frames++ === 0) zwr.firstFrameMs = performance.now();
      },
      zwrNextKey() {
        if (keys.length) return Promise.resolve(takeKey(keys.shift()));
        if (keySince !== null) {
          zwr.latencies.push(performance.now() - keySince);
          keySince = null;
        }
        zwr.state = 'waiting';
        storeSoon();
        return new Promise((resolve) => { keyWaiter = resolve; });
      },
      zwrPrintout: offerPrintout,
      onExit(status) {
        zwr.state = 'ending';
        zwr.exitStatus = status;
        zwrPanel.close();
        storeFiles(() => {
          zwr.state = 'ended';
          const text = document.getElementById('ended-text');
          if (status !== 0) text.textContent = 'The ZWR Routeplanner has ended (status ' + status + ').';
          document.body.classList.add('ended');
          document.getElementById('restart').focus();
        });
      },
    };
  }

  // Offline use: the service worker keeps the page, code and data.
  if ('serviceWorker' in navigator && params.get('offline') !== 'off') {
    navigator.serviceWorker.register('sw.js').then(() => navigator.serviceWorker.ready)
      .then(() => { zwr.offline = true; })
      .catch((error) => console.warn('zwr: no offline use:', error.message || error));
  }

  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden' && storeTimer !== null) storeFiles();
  });
  document.getElementById('restart').addEventListener('click', () => location.reload());
  document.getElementById('retry').addEventListener('click', () => location.reload());
  zwrScreen.install(planKeys);
  zwrPanel.install(() => zwr.state === 'waiting');
  start();
})();
