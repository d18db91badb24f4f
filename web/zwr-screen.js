// The planner's screen in the page: the canvas fitted into the room the page's
// bars leave, and the ways in on a phone or tablet (a tap brings up the
// device's keyboard through a hidden input; on-screen keys give what a phone
// keyboard lacks). The keys go to the planner through the page's key queue
// (zwr-page.js hands it over in install()).
'use strict';

window.zwrScreen = (function () {
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const typing = document.getElementById('typing');
  let planKeys = null;

  // The largest scale at which the whole screen fits the stage, fractional and
  // below 1 where the room is small, rounded to whole device pixels (the
  // canvas is drawn nearest neighbour, so text stays sharp). Every adapter's
  // screen is shown at the 4:3 shape a monitor gave it: EGA's 640x350 and
  // CGA's 640x200 pixels are stretched upright to it.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const roomWidth = stage.clientWidth * ratio;
    const roomHeight = stage.clientHeight * ratio;
    if (roomWidth <= 0 || roomHeight <= 0) return;
    const shapeHeight = (canvas.width * 3) / 4;
    const scale = Math.min(roomWidth / canvas.width, roomHeight / shapeHeight);
    canvas.style.width = Math.floor(canvas.width * scale) / ratio + 'px';
    canvas.style.height = Math.floor(shapeHeight * scale) / ratio + 'px';
    window.zwrScale = scale;
  }

  // Fitted again whenever the stage changes size (the window, the page's bars
  // and on-screen keys coming and going, the device keyboard) and when the
  // pixel density changes without a resize (a window moved between screens,
  // the browser's zoom).
  new ResizeObserver(fit).observe(stage);
  function watchDensity() {
    const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener('change', () => { fit(); watchDensity(); }, { once: true });
  }
  watchDensity();
  if (window.visualViewport) window.visualViewport.addEventListener('resize', fit);

  // Touch: the on-screen keys are shown once the device has touch.
  function useTouch() {
    if (!document.body.classList.contains('touch')) document.body.classList.add('touch');
  }
  if (matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0) useTouch();
  window.addEventListener('touchstart', useTouch, { passive: true, once: true });

  // A tap on the screen brings up the device keyboard: the hidden input takes
  // the focus (in the tap itself, as phones require).
  canvas.addEventListener('click', () => {
    if (document.body.classList.contains('touch')) typing.focus({ preventScroll: true });
    else canvas.focus({ preventScroll: true });
  });

  // The device keyboard's text. Characters are sent as they are typed. An
  // input method's composition is sent as it grows while it holds letters,
  // digits and spaces alone (a phone's keyboard composes whole words, and the
  // list should follow each letter): what changed since the last update goes
  // as Backspaces and characters. A composition of anything else (a dead key's
  // accent waiting for its letter) is held until it ends. The input holds one
  // space between keys, so that a phone's Backspace has something to delete
  // (an empty input gives no event for it).
  const resting = ' ';
  let composed = '';  // what the current composition has sent so far
  function rest() {
    typing.value = resting;
    typing.setSelectionRange(resting.length, resting.length);
  }
  function sendComposition(text) {
    let same = 0;
    while (same < composed.length && same < text.length && composed[same] === text[same]) same++;
    for (let i = same; i < composed.length; i++) planKeys.named('Backspace');
    planKeys.text(text.slice(same));
    composed = text;
  }
  const plainText = /^[\p{L}\p{N} ]*$/u;
  typing.addEventListener('focus', rest);
  typing.addEventListener('compositionstart', () => { composed = ''; });
  typing.addEventListener('compositionupdate', (event) => {
    if (plainText.test(event.data || '') && plainText.test(composed)) sendComposition(event.data || '');
  });
  typing.addEventListener('compositionend', (event) => {
    sendComposition(event.data || '');
    composed = '';
    rest();
  });
  typing.addEventListener('beforeinput', (event) => {
    if (event.isComposing) return;
    switch (event.inputType) {
      case 'insertText':
        if (event.data) planKeys.text(event.data);
        break;
      case 'insertLineBreak':
      case 'insertParagraph':
        planKeys.named('Enter');
        break;
      case 'deleteContentBackward':
        planKeys.named('Backspace');
        break;
      default:
        return;
    }
    event.preventDefault();
  });
  // Browsers that give no beforeinput: what the input holds beyond its
  // resting space is sent.
  typing.addEventListener('input', (event) => {
    if (event.isComposing || typing.value === resting) return;
    if (typing.value.startsWith(resting)) planKeys.text(typing.value.slice(resting.length));
    else if (typing.value === '') planKeys.named('Backspace');
    else planKeys.text(typing.value);
    rest();
  });

  // The on-screen keys keep the focus where it is (the device keyboard stays
  // up) and send their key.
  for (const key of document.querySelectorAll('#keys button')) {
    key.addEventListener('pointerdown', (event) => event.preventDefault());
    key.addEventListener('mousedown', (event) => event.preventDefault());
    key.addEventListener('click', () => {
      const name = key.dataset.key;
      if (name.length === 1) planKeys.text(name);
      else planKeys.named(name);
    });
  }

  return {
    fit,
    install(keys) {
      planKeys = keys;
      fit();
    },
  };
})();
