// The page around the reader: its language, the notices under the picture, the start
// (not from file://), the "click to read" notice of a page without the focus, the tools in
// the corner (the scale, the text edition), full screen with the keyboard kept, and the
// service worker that keeps the page for offline use.
var BrenvaldPage = (function () {
  'use strict';

  var polish = /^pl\b/i.test((navigator.languages && navigator.languages[0]) || navigator.language || '');

  // Every line the page may say, in Polish and in English.  A line comes in by its
  // English text (the platform's own, from C++) or by its name; `{}` is the detail.
  var LINES = {
    noCanvas: ['Strona nie ma płótna, na którym mogłaby rysować.', 'The page has no canvas to draw on.'],
    noSynth: ['Na tej stronie nie ma syntezatora: utwory milczą.', 'No synthesiser in this page: the songs stay silent.'],
    noAudio: ['Ta przeglądarka nie ma Web Audio: utwory milczą.', 'This browser has no Web Audio: the songs stay silent.'],
    noLibrary: ['Na stronie brak js-synthesizer: utwory milczą.', 'js-synthesizer is missing from the page: the songs stay silent.'],
    fontMissing: ['Nie udało się pobrać pliku dźwięków TimGM6mb.sf2 ({}): utwory milczą.',
                  'The sound font TimGM6mb.sf2 could not be loaded ({}): the songs stay silent.'],
    fontDamaged: ['Plik dźwięków TimGM6mb.sf2 jest uszkodzony ({}): utwory milczą.',
                  'The sound font TimGM6mb.sf2 is damaged ({}): the songs stay silent.'],
    synthFailed: ['Syntezator nie ruszył ({}): utwory milczą.', 'The synthesiser did not start ({}): the songs stay silent.'],
    songUnreadable: ['Syntezator nie odczytał utworu ({}).', 'A song could not be read by the synthesiser ({}).'],
    noFullScreen: ['Przeglądarka nie dała stronie całego ekranu.', 'The browser did not give the page the whole screen.'],
    escLeaves: ['Pierwszy Esc tylko wychodzi z pełnego ekranu; czytnik dostaje następny.',
                'The first Esc only leaves full screen; the reader gets the next one.'],
    downloadRefused: ['Przeglądarka nie przyjęła pliku {}.', 'The browser refused the download of {}.'],
    notStarted: ['Czytnik nie ruszył: {}', 'The reader could not start: {}'],
    fromFile: ['Tę stronę trzeba otworzyć z serwera, nie z pliku. Z katalogu repozytorium: ',
               'This page must be served, not opened as a file. From the repository: '],
    clickToRead: ['Kliknij, aby czytać', 'Click to read'],
    scaleFill: ['Skala: cały ekran', 'Scale: fill'],
    scaleWhole: ['Skala: całkowita', 'Scale: whole'],
    textEdition: ['Wersja tekstowa', 'Text edition'],
    fullScreen: ['Pełny ekran', 'Full screen'],
  };
  var BY_ENGLISH = {};
  Object.keys(LINES).forEach(function (name) { BY_ENGLISH[LINES[name][1]] = name; });

  function line(name, detail) {
    var pair = LINES[name];
    var text = pair ? pair[polish ? 0 : 1] : name;
    return detail === undefined ? text : text.replace('{}', String(detail));
  }

  var reported = {};

  // A line in the notice under the picture (never over it) and on the console, once.
  function report(name, detail) {
    if (!LINES[name] && BY_ENGLISH[name]) name = BY_ENGLISH[name];
    var text = line(name, detail);
    if (reported[text]) return;
    reported[text] = true;
    console.error(text);
    var notice = document.getElementById('notice');
    if (!notice) return;
    var paragraph = document.createElement('p');
    paragraph.textContent = text;
    notice.appendChild(paragraph);
    notice.hidden = false;
  }

  // ---- a page without the focus -----------------------------------------------------------

  function followFocus() {
    var start = document.getElementById('start');
    if (!start) return;
    var waiting = !document.hasFocus() && document.getElementById('closing').hidden;
    start.hidden = !waiting;
  }

  function watchFocus() {
    var start = document.getElementById('start');
    start.querySelector('p').textContent = line('clickToRead');
    window.addEventListener('focus', followFocus);
    window.addEventListener('blur', followFocus);
    // The click (or tap) that brings the focus starts the reader and is no Enter.
    window.addEventListener('pointerdown', function () {
      if (!document.hasFocus() || !start.hidden) {
        if (typeof BrenvaldInput !== 'undefined') BrenvaldInput.swallowClick();
        window.focus();
      }
    }, true);
    followFocus();
  }

  // ---- the tools ------------------------------------------------------------------------------

  function startTools() {
    var scale = document.getElementById('scale');
    var label = function () { scale.textContent = line(BrenvaldScreen.whole() ? 'scaleWhole' : 'scaleFill'); };
    scale.addEventListener('click', function (event) {
      event.stopPropagation();
      BrenvaldScreen.setWhole(!BrenvaldScreen.whole());
      label();
      scale.blur();
    });
    label();
    var whole = document.getElementById('full-screen');
    whole.textContent = line('fullScreen');
    whole.addEventListener('click', function (event) {
      event.stopPropagation();
      toggleFullScreen();
      whole.blur();
    });
    // The text edition: the build shows its link when it wrote one (offline.mjs).
    document.getElementById('text-edition').textContent = line('textEdition');
    // The tools show with the pointer.
    var timer = 0;
    document.addEventListener('mousemove', function () {
      document.body.classList.add('pointer');
      clearTimeout(timer);
      timer = setTimeout(function () { document.body.classList.remove('pointer'); }, 1500);
    });
  }

  // ---- full screen ----------------------------------------------------------------------------

  // Esc in full screen is the reader's where the browser lets the page keep it.
  function followFullScreen() {
    if (!document.fullscreenElement) return;
    var keyboard = navigator.keyboard;
    if (keyboard && keyboard.lock) {
      keyboard.lock(['Escape']).catch(function () { report('escLeaves'); });
    } else {
      report('escLeaves');
    }
  }

  function toggleFullScreen() {
    var root = document.documentElement;
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(function () {});
    } else if (root.requestFullscreen) {
      root.requestFullscreen().catch(function () { report('noFullScreen'); });
    } else {
      report('noFullScreen');
    }
  }

  // ---- offline --------------------------------------------------------------------------------

  function keepOffline() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    navigator.serviceWorker.register('service-worker.js').catch(function (error) {
      console.warn('The page will not work offline: ' + error);
    });
  }

  function start() {
    document.documentElement.lang = polish ? 'pl' : 'en';
    if (location.protocol === 'file:') {
      var notice = document.getElementById('notice');
      var paragraph = document.createElement('p');
      paragraph.appendChild(document.createTextNode(line('fromFile')));
      var command = document.createElement('code');
      command.textContent = 'sh scripts/web.sh';
      paragraph.appendChild(command);
      paragraph.appendChild(document.createTextNode(polish ? ' i otwórz http://127.0.0.1:8000/' : ', then open http://127.0.0.1:8000/'));
      notice.appendChild(paragraph);
      notice.hidden = false;
      document.getElementById('main').hidden = true;
      return;
    }
    // The program first (its download and compile run beside the page), the screen while it
    // comes: it is ready, context and shader, when the first frame is.
    Brenvald().catch(function (error) { report('notStarted', error); });
    setTimeout(function () {
      BrenvaldScreen.open(document.getElementById('screen'), document.getElementById('stage'));
    }, 0);
    watchFocus();
    startTools();
    document.addEventListener('fullscreenchange', followFullScreen);
    keepOffline();
  }

  return { start: start, report: report, line: line, polish: polish, toggleFullScreen: toggleFullScreen,
           followFocus: followFocus };
})();
