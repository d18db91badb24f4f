// The page around the planner: the canvas its display backend draws on, the
// keys it reads, its files (the bundled data and the settings, kept in the
// browser's IndexedDB), its printouts and its end. Everything the page needs
// is served beside it; nothing is fetched from elsewhere.
//
// window.zwr shows the page's state to people and tests:
//   state       "loading", "running" (the planner works), "waiting" (it waits
//               for a key), "ending" (its files are being stored), "ended"
//   received, consumed   keys taken from the keyboard and read by the planner
//   frames      frames drawn; firstFrameMs: load to the first frame
//   latencies   ms from a key to the planner waiting again with its frame drawn
//   printouts   the printouts' texts; exitStatus once ended
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const adapter = params.get('adapter');
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const statusBar = document.getElementById('status');
  const printout = document.getElementById('printout');

  const zwr = {
    state: 'loading',
    received: 0,
    consumed: 0,
    frames: 0,
    firstFrameMs: null,
    latencies: [],
    printouts: [],
    exitStatus: null,
  };
  window.zwr = zwr;

  // Keys that give no text, numbered as the planner's web backend knows them
  // (src/platform/webkeys.h); a typed character is key 0 with its code point.
  const namedKeys = {
    Enter: 1, Tab: 2, Escape: 3, Backspace: 4, F7: 5,
    ArrowUp: 6, ArrowDown: 7, PageUp: 8, PageDown: 9,
  };
  const keys = [];
  let keyWaiter = null;
  let keySince = null;  // when the oldest key not yet answered arrived

  function takeKey(packed) {
    zwr.consumed++;
    zwr.state = 'running';
    return packed;
  }

  window.addEventListener('keydown', (event) => {
    if (zwr.state === 'loading' || zwr.state === 'ending' || zwr.state === 'ended') return;
    let packed;
    if (event.key in namedKeys) {
      packed = namedKeys[event.key] << 24;
    } else {
      const altGr = event.getModifierState && event.getModifierState('AltGraph');
      if (event.ctrlKey && !altGr) return;
      if (event.metaKey || (event.altKey && !altGr)) return;
      const chars = Array.from(event.key);
      if (chars.length !== 1) return;  // Shift, dead keys and the like
      packed = chars[0].codePointAt(0) & 0xFFFFFF;
    }
    // Tab would move the focus, F7 start caret browsing, Backspace go back.
    event.preventDefault();
    zwr.received++;
    if (keySince === null) keySince = performance.now();
    if (keyWaiter) {
      const wake = keyWaiter;
      keyWaiter = null;
      wake(takeKey(packed >>> 0));
    } else {
      keys.push(packed >>> 0);
    }
  });

  // The canvas at the largest whole scale of device pixels that fits.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const room = statusBar.textContent ? statusBar.offsetHeight : 0;
    stage.style.bottom = room + 'px';  // the status bar never covers the screen
    const scale = Math.max(1, Math.floor(Math.min(
      (window.innerWidth * ratio) / canvas.width,
      ((window.innerHeight - room) * ratio) / canvas.height)));
    canvas.style.width = (canvas.width * scale) / ratio + 'px';
    canvas.style.height = (canvas.height * scale) / ratio + 'px';
  }
  window.addEventListener('resize', fit);

  function setStatus(...parts) {
    statusBar.replaceChildren(...parts);
    fit();
  }

  // The files. /zwr is the planner's directory, kept in IndexedDB: the data
  // set is copied there from the bundle (where it differs), the settings
  // "params.ra" the planner wrote stay. The planner replaces its settings
  // through a temporary file and a rename, all within one step of its own;
  // the directory is stored only while the planner waits for a key or after
  // it has ended, and IDBFS stores all changes of one pass in one
  // transaction, so IndexedDB holds the old settings or the new, never a part.
  let storing = false;
  let storeAgain = false;
  let storeDone = [];
  function storeFiles(done) {
    if (done) storeDone.push(done);
    if (storing) {
      storeAgain = true;
      return;
    }
    storing = true;
    Module.FS.syncfs(false, (error) => {
      storing = false;
      if (error) console.error('zwr: the files could not be stored', error);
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

  function sameBytes(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }

  // Before the program: the stored directory is read back from IndexedDB.
  function readStoredFiles() {
    const FS = Module.FS;
    FS.mkdir('/zwr');
    FS.mount(FS.filesystems.IDBFS, {}, '/zwr');
    Module.addRunDependency('zwr-files');
    FS.syncfs(true, (error) => {
      if (error) console.error('zwr: the stored files could not be read', error);
      Module.removeRunDependency('zwr-files');
    });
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

  // A printout: offered as a download and printed through the browser's
  // print dialog, on a page that shows only the printout.
  function offerPrintout(text) {
    zwr.printouts.push(text);
    printout.textContent = text;
    const url = URL.createObjectURL(new Blob([text], { type: 'text/plain;charset=utf-8' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = 'zwr-route.txt';
    link.textContent = 'Download the printout';
    const again = document.createElement('button');
    again.type = 'button';
    again.textContent = 'Print again';
    again.addEventListener('click', () => window.print());
    setStatus('Route printed.', link, again);
    link.click();
    if (params.get('print') !== 'off') setTimeout(() => window.print(), 0);
  }

  window.Module = {
    preRun: [
      () => {
        if (adapter === 'ega' || adapter === 'cga' || adapter === 'vga') ENV.ZWR_ADAPTER = adapter;
        ENV.ZWR_DISPLAY = 'web';
      },
      readStoredFiles,
    ],
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    onRuntimeInitialized: () => {
      copyBundle();
      zwr.state = 'running';
      setStatus();
    },
    zwrOpen(width, height) {
      canvas.width = width;
      canvas.height = height;
      fit();
    },
    zwrClose() {
      context.fillStyle = '#000';
      context.fillRect(0, 0, canvas.width, canvas.height);
    },
    // Rows firstRow.. of the frame's RGBA pixels (in the module's memory) onto
    // the canvas.
    zwrDraw(rgba, width, height, firstRow, rows) {
      if (canvas.width !== width || canvas.height !== height) Module.zwrOpen(width, height);
      const frame = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, rgba, width * height * 4),
                                  width, height);
      context.putImageData(frame, 0, 0, 0, firstRow, width, rows);
      if (zwr.frames++ === 0) zwr.firstFrameMs = performance.now();
    },
    zwrNextKey() {
      if (keys.length) return Promise.resolve(takeKey(keys.shift()));
      if (keySince !== null) {
        zwr.latencies.push(performance.now() - keySince);
        keySince = null;
      }
      zwr.state = 'waiting';
      storeFiles();
      return new Promise((resolve) => { keyWaiter = resolve; });
    },
    zwrPrintout: offerPrintout,
    onExit(status) {
      zwr.state = 'ending';
      zwr.exitStatus = status;
      storeFiles(() => {
        zwr.state = 'ended';
        const text = document.getElementById('ended-text');
        if (status !== 0) text.textContent = 'The ZWR Routeplanner has ended (status ' + status + ').';
        document.body.classList.add('ended');
        document.getElementById('restart').focus();
      });
    },
  };

  document.getElementById('restart').addEventListener('click', () => location.reload());
  fit();
})();
