// What the page makes of the mouse, the wheel and touch: presses of the keys the reader
// already knows (virtual-key codes), queued and taken one a frame by the platform
// (web_input_take), so that each is held for a frame and none is lost.
//
//   the wheel        Up or Down, three lines a notch
//   left click       Enter;  right click: Esc
//   a vertical swipe one line (Up or Down) for each line's height dragged; a fling: Page Up or Down
//   a tap            Enter
//   the bar          #bar's buttons: each its data-key
// The pointer shows while the mouse moves over the page and hides again after a moment.
var BrenvaldInput = (function () {
  'use strict';

  var VK = { ENTER: 0x0D, ESCAPE: 0x1B, PRIOR: 0x21, NEXT: 0x22, UP: 0x26, DOWN: 0x28 };
  var LINES_A_NOTCH = 3;
  var PIXELS_A_NOTCH = 100;          // what a browser's deltaY gives for one notch in pixels
  var LINE_ROWS = 14;                // an article's line: 14 of the frame's rows
  var TAP_DISTANCE = 10;             // CSS pixels a tap may move
  var TAP_TIME = 400;                // ms a tap may last
  var FLING_SPEED = 1.2;             // CSS pixels a ms over the last moment of a swipe
  var FLING_WINDOW = 100;            // ms: that moment
  var POINTER_REST = 1500;           // ms after the last move the pointer hides
  var QUEUE_LIMIT = 64;

  var state = {
    queue: [],
    wake: null,
    fullScreen: null,
    wheelLines: 0,
    touch: null,                     // the swipe under way
    programShowsCursor: false,
    pointerTimer: 0,
    started: false,
  };

  function press(code) {
    if (state.queue.length >= QUEUE_LIMIT) return;
    state.queue.push(code);
    if (state.wake) state.wake();
  }

  // While the exit question is open its own buttons answer: the bar's Esc is its Nie.
  function boxOpen() {
    var box = document.getElementById('box');
    return box !== null && !box.hidden;
  }

  function pressOrAnswer(code) {
    if (boxOpen()) {
      if (code === VK.ESCAPE) {
        var buttons = document.querySelectorAll('#box button');
        if (buttons.length) buttons[buttons.length - 1].click();
      } else if (code === VK.ENTER) {
        var first = document.querySelector('#box button');
        if (first) first.click();
      }
      return;
    }
    press(code);
  }

  // The height on the page of one of the frame's rows.
  function rowHeight() {
    var canvas = document.getElementById('screen');
    var box = canvas ? canvas.getBoundingClientRect() : null;
    return box && box.height > 0 ? box.height / 480 : 1;
  }

  function onWheel(event) {
    if (boxOpen()) return;
    event.preventDefault();
    var lines;
    if (event.deltaMode === 1) lines = event.deltaY;                 // lines
    else if (event.deltaMode === 2) lines = event.deltaY * 20;       // pages: a page's lines
    else lines = event.deltaY * LINES_A_NOTCH / PIXELS_A_NOTCH;      // pixels
    state.wheelLines += lines;
    while (state.wheelLines >= 1) { state.wheelLines -= 1; press(VK.DOWN); }
    while (state.wheelLines <= -1) { state.wheelLines += 1; press(VK.UP); }
  }

  // ---- the pointer ----------------------------------------------------------------------------

  function showPointer(show) {
    document.body.style.cursor = show || state.programShowsCursor ? '' : 'none';
  }

  function onMouseMove() {
    showPointer(true);
    clearTimeout(state.pointerTimer);
    state.pointerTimer = setTimeout(function () { showPointer(false); }, POINTER_REST);
  }

  // ---- the mouse's buttons and touch ------------------------------------------------------

  function onPointerDown(event) {
    if (event.pointerType === 'mouse') return;
    if (!event.isPrimary) { state.touch = null; return; }
    event.preventDefault();
    state.touch = { id: event.pointerId, startX: event.clientX, startY: event.clientY, startTime: event.timeStamp,
                    lastY: event.clientY, dragged: 0, moved: false, trail: [[event.timeStamp, event.clientY]] };
  }

  function onPointerMove(event) {
    if (event.pointerType === 'mouse') { onMouseMove(); return; }
    var touch = state.touch;
    if (!touch || event.pointerId !== touch.id) return;
    event.preventDefault();
    if (Math.abs(event.clientY - touch.startY) > TAP_DISTANCE || Math.abs(event.clientX - touch.startX) > TAP_DISTANCE)
      touch.moved = true;
    // The text follows the finger: dragged up, the article moves on (Down).
    touch.dragged += touch.lastY - event.clientY;
    touch.lastY = event.clientY;
    touch.trail.push([event.timeStamp, event.clientY]);
    while (touch.trail.length > 2 && event.timeStamp - touch.trail[0][0] > FLING_WINDOW) touch.trail.shift();
    var line = LINE_ROWS * rowHeight();
    while (touch.dragged >= line) { touch.dragged -= line; press(VK.DOWN); }
    while (touch.dragged <= -line) { touch.dragged += line; press(VK.UP); }
  }

  function onPointerUp(event) {
    if (event.pointerType === 'mouse') return;
    var touch = state.touch;
    state.touch = null;
    if (!touch || event.pointerId !== touch.id) return;
    event.preventDefault();
    if (!touch.moved && event.timeStamp - touch.startTime <= TAP_TIME) {
      pressOrAnswer(VK.ENTER);
      return;
    }
    var first = touch.trail[0], last = [event.timeStamp, event.clientY];
    var time = last[0] - first[0];
    if (time <= 0) return;
    var speed = (first[1] - last[1]) / time;   // up is positive
    if (speed >= FLING_SPEED) press(VK.NEXT);
    else if (speed <= -FLING_SPEED) press(VK.PRIOR);
  }

  function onClick(event) {
    if (event.button !== 0 || (event.pointerType && event.pointerType !== 'mouse')) return;
    // The click that gives an unfocused page the focus only starts the reader.
    if (state.startedByClick) { state.startedByClick = false; return; }
    press(VK.ENTER);
  }

  function onContextMenu(event) {
    event.preventDefault();
    if (event.pointerType && event.pointerType !== 'mouse') return;
    pressOrAnswer(VK.ESCAPE);
  }

  // ---- the bar -------------------------------------------------------------------------------

  // A finger's button acts as it is lifted (a tap just after a fling may bring no click);
  // the mouse's and the keyboard's on their click.
  function startBar() {
    var bar = document.getElementById('bar');
    if (!bar) return;
    var buttonOf = function (event) {
      var button = event.target.closest ? event.target.closest('button') : null;
      return button && bar.contains(button) ? button : null;
    };
    var act = function (button) {
      if (button.dataset.action === 'full-screen') {
        if (state.fullScreen) state.fullScreen();
        return;
      }
      var code = parseInt(button.dataset.key, 16);
      if (code > 0) pressOrAnswer(code);
    };
    var pressed = null;
    bar.addEventListener('pointerdown', function (event) {
      pressed = event.pointerType === 'mouse' ? null : buttonOf(event);
    });
    bar.addEventListener('pointerup', function (event) {
      var button = buttonOf(event);
      if (event.pointerType !== 'mouse' && button && button === pressed) act(button);
      pressed = null;
    });
    bar.addEventListener('click', function (event) {
      var button = buttonOf(event);
      if (button && (!event.pointerType || event.pointerType === 'mouse')) act(button);
    });
  }

  function start(hooks) {
    if (state.started) return;
    state.started = true;
    state.wake = hooks.wake;
    state.fullScreen = hooks.fullScreen;
    var stage = document.getElementById('stage') || document.body;
    stage.addEventListener('wheel', onWheel, { passive: false });
    stage.addEventListener('pointerdown', onPointerDown, { passive: false });
    stage.addEventListener('pointermove', onPointerMove, { passive: false });
    stage.addEventListener('pointerup', onPointerUp, { passive: false });
    stage.addEventListener('pointercancel', function () { state.touch = null; });
    stage.addEventListener('click', onClick);
    stage.addEventListener('contextmenu', onContextMenu);
    document.addEventListener('mousemove', onMouseMove);
    startBar();
    showPointer(false);
  }

  return {
    start: start,
    take: function () { return state.queue.length ? state.queue.shift() : 0; },
    press: press,
    // The program's own ShowCursor: while it shows the pointer, the pointer stays.
    programCursor: function (show) {
      state.programShowsCursor = show;
      showPointer(false);
    },
    // The next click only gives the page the focus (it was not focused).
    swallowClick: function () { state.startedByClick = true; },
  };
})();
