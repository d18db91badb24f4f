// The settings panel of the page: the route criterion and each road class's
// speed and weight. It runs zwr-settings itself, compiled into the planner's
// code (webSettingsRun in src/webmain.cpp): the table it prints fills the
// panel, the changes go to it as its options, and its checks and messages are
// the panel's. The planner takes the saved settings for its next route; the
// page stores them with the planner's other files.
'use strict';

window.zwrPanel = (function () {
  const dialog = document.getElementById('settings');
  const form = document.getElementById('settings-form');
  const criterion = document.getElementById('criterion');
  const classes = document.getElementById('classes');
  const error = document.getElementById('settings-error');
  const opener = document.getElementById('settings-open');
  let canOpen = () => false;
  let shown = null;  // the table as zwr-settings printed it when the panel opened

  const panel = {
    output: null,  // zwr-settings' lines while it runs
    errors: null,
    saved: 0,  // saves stored (or, where storage fails, made for this visit)
    isOpen: () => dialog.open,
    close() {
      if (dialog.open) dialog.close('cancel');
    },
    install(whenIdle) {
      canOpen = whenIdle;
    },
    run,
  };

  // zwr-settings with the given options on the planner's data directory:
  // {status, output, errors}.
  function run(args) {
    const M = window.Module;
    const all = ['zwr-settings', ...args];
    const strings = all.map((text) => {
      const size = M.lengthBytesUTF8(text) + 1;
      const at = M._malloc(size);
      M.stringToUTF8(text, at, size);
      return at;
    });
    const argv = M._malloc(4 * (all.length + 1));
    strings.forEach((at, i) => { M.HEAPU32[(argv >> 2) + i] = at; });
    M.HEAPU32[(argv >> 2) + all.length] = 0;
    panel.output = [];
    panel.errors = [];
    let status;
    try {
      status = M._webSettingsRun(all.length, argv);
    } finally {
      strings.forEach((at) => M._free(at));
      M._free(argv);
    }
    const result = { status, output: panel.output, errors: panel.errors };
    panel.output = panel.errors = null;
    return result;
  }

  // The table zwr-settings prints: the criterion line and one row a class.
  function parseTable(lines) {
    const table = { criterion: null, rows: [] };
    for (const line of lines) {
      const c = /^Route criterion: (\w+)/.exec(line);
      if (c) table.criterion = c[1];
      const row = /^\s*(\d+)\s+(\S+)\s+(\d+)\s+(\d+)\s+(\d+)\s*$/.exec(line);
      if (row) table.rows.push({ roadClass: +row[1], name: row[2], speed: row[3], weight: row[4] });
    }
    return table;
  }

  function cell(content) {
    const td = document.createElement('td');
    td.append(content);
    return td;
  }

  function numberInput(id, value, label) {
    const input = document.createElement('input');
    input.id = id;
    input.defaultValue = value;
    input.inputMode = 'numeric';
    input.setAttribute('aria-label', label);
    return input;
  }

  function open() {
    if (!canOpen() || dialog.open) return;
    const result = run([]);
    if (result.status !== 0) {
      error.textContent = result.errors.join('\n');
      shown = null;
    } else {
      error.textContent = '';
      shown = parseTable(result.output);
    }
    classes.replaceChildren();
    if (shown) {
      criterion.value = shown.criterion;
      for (const row of shown.rows) {
        const name = row.name === '-' ? '' : row.name;
        const tr = document.createElement('tr');
        tr.append(cell(String(row.roadClass)), cell(name),
                  cell(numberInput('speed-' + row.roadClass, row.speed, `speed of class ${row.roadClass}`)),
                  cell(numberInput('weight-' + row.roadClass, row.weight, `weight of class ${row.roadClass}`)));
        classes.append(tr);
      }
    }
    document.getElementById('settings-save').disabled = !shown;
    dialog.showModal();
  }

  // Only what changed is handed to zwr-settings; a refused value leaves the
  // file as it was and the panel open with zwr-settings' message.
  function save() {
    const args = [];
    if (criterion.value !== shown.criterion) args.push('--criterion', criterion.value);
    for (const row of shown.rows) {
      const speed = document.getElementById('speed-' + row.roadClass).value.trim();
      const weight = document.getElementById('weight-' + row.roadClass).value.trim();
      if (speed !== row.speed) args.push('--speed', `${row.roadClass}=${speed}`);
      if (weight !== row.weight) args.push('--weight', `${row.roadClass}=${weight}`);
    }
    if (args.length === 0) return true;
    const result = run(args);
    if (result.status !== 0) {
      error.textContent = result.errors.join('\n');
      return false;
    }
    document.getElementById('bar-text').textContent = 'Saving the settings…';
    window.zwrStoreFiles(() => {
      panel.saved++;
      if (window.zwr.storage === 'kept')
        document.getElementById('bar-text').textContent = 'Settings saved; the next route follows them.';
    });
    return true;
  }

  form.addEventListener('submit', (event) => {
    if (event.submitter && event.submitter.value === 'save' && shown && !save()) event.preventDefault();
  });
  dialog.addEventListener('close', () => document.getElementById('screen').focus({ preventScroll: true }));
  opener.addEventListener('click', open);
  return panel;
})();
