// The page's side of the web platform (linked into the program with --js-library): the
// canvas and its scaling, the waits that hand control to the browser, the dialog, the
// downloads, the closing screen, and the songs on js-synthesizer (FluidSynth for the web).
// The page (index.html) holds the elements: #screen, #box, #closing, #notice.

var LibraryBrenvaldPage = {
  $PAGE: {
    sleeper: null,
    wakePending: false,
    canvas: null,
    context: null,
    image: null,
    answer: 0,
    boxKeys: null,
    reported: {},
    music: {
      failed: false,
      font: null,
      audio: null,
      synth: null,
      node: null,
      starting: false,
      device: null,
      ends: [],
    },

    element: function (id) { return document.getElementById(id); },

    wake: function () {
      var sleeper = PAGE.sleeper;
      if (sleeper) {
        Promise.resolve().then(function () { sleeper(false); });
      } else {
        PAGE.wakePending = true;
      }
    },

    // A line on the page (page.js says it in the page's language) and on the console.
    report: function (name, detail) {
      if (typeof BrenvaldPage !== 'undefined') {
        BrenvaldPage.report(name, detail);
      } else if (!PAGE.reported[name]) {
        PAGE.reported[name] = true;
        console.error(name + (detail === undefined ? '' : ' (' + detail + ')'));
      }
    },

    toggleFullScreen: function () {
      if (typeof BrenvaldPage !== 'undefined') BrenvaldPage.toggleFullScreen();
    },

    // ---- music ----
    musicFailed: function (name, detail) {
      PAGE.music.failed = true;
      PAGE.report(name, detail);
    },

    // Browsers let a page make sound only after a key or a click: the first one starts it.
    unlockAudio: function () {
      var music = PAGE.music;
      if (music.failed) return;
      if (!music.audio) {
        var AudioContext = window.AudioContext || window.webkitAudioContext;
        if (!AudioContext) {
          PAGE.musicFailed('noAudio');
          return;
        }
        music.audio = new AudioContext();
      }
      PAGE.startSynth();
      PAGE.followPlaying();
    },

    startSynth: function () {
      var music = PAGE.music;
      if (!music.font || !music.audio || music.synth || music.starting || music.failed) return;
      music.starting = true;
      JSSynth.waitForReady().then(function () {
        // FluidSynth's own chatter (its stubs for the file system) stays off the console;
        // what fails reaches us as a rejected promise.
        JSSynth.disableLogging();
        var synth = new JSSynth.Synthesizer();
        synth.init(music.audio.sampleRate);
        return synth.loadSFont(music.font).catch(function (error) {
          throw { damaged: error };
        }).then(function () {
          music.font = null;
          music.synth = synth;
          var node = music.audio.createScriptProcessor(2048, 0, 2);
          node.onaudioprocess = PAGE.render;
          node.connect(music.audio.destination);
          music.node = node;
          PAGE.restoreDevice();
          PAGE.followPlaying();
        });
      }).catch(function (error) {
        if (error && error.damaged !== undefined) {
          PAGE.musicFailed('fontDamaged', PAGE.describe(error.damaged, 'FluidSynth'));
        } else {
          PAGE.musicFailed('synthFailed', PAGE.describe(error, 'FluidSynth'));
        }
      });
    },

    // The song opened before the synthesiser was there gets into its player now.
    restoreDevice: function () {
      var device = PAGE.music.device, synth = PAGE.music.synth;
      if (!device || !synth) return;
      PAGE.loadPlayer(device);
      if (device.atEnd) synth.seekPlayer(synth.getPlayerTotalTicks());
      if (device.playing) synth.playPlayer();
    },

    loadPlayer: function (device) {
      var synth = PAGE.music.synth;
      synth.resetPlayer();
      synth.addSMFDataToPlayer(device.bytes.buffer).catch(function (error) {
        PAGE.report('songUnreadable', PAGE.describe(error, 'MIDI'));
      });
    },

    // The audio runs while a song plays and rests otherwise.
    followPlaying: function () {
      var music = PAGE.music;
      if (!music.audio || !music.synth) return;
      var playing = music.device !== null && music.device.playing;
      if (playing && music.audio.state === 'suspended') music.audio.resume().catch(function () {});
      if (!playing && music.audio.state === 'running') music.audio.suspend().catch(function () {});
    },

    render: function (event) {
      var music = PAGE.music, synth = music.synth, device = music.device;
      synth.render(event.outputBuffer);
      if (!device || !device.playing) return;
      // FluidSynth calls a song done only seconds after its last event: the player's tick
      // reaching the song's last is its end.
      var total = synth.getPlayerTotalTicks();
      if (total > 0 && synth.getPlayerCurrentTick() >= total) {
        synth.stopPlayer();
        device.playing = false;
        device.atEnd = true;
        music.ends.push(device.id);
        PAGE.followPlaying();
        PAGE.wake();
      }
    },

    // What went wrong, in words: a rejection may carry no message at all.
    describe: function (error, who) {
      var text = error && error.message ? error.message : String(error);
      if (!text || text === 'undefined' || text === '(Error)' || text === 'Error' || text === '[object Object]')
        return who + ': ' + (typeof BrenvaldPage !== 'undefined' && BrenvaldPage.polish ? 'odmowa bez opisu' : 'refused without a reason');
      return text;
    },

    // A sound font is a RIFF file of the form sfbk whose chunk fits in the file; the reason
    // when it is not.
    fontFault: function (bytes) {
      var view = new DataView(bytes);
      var polish = typeof BrenvaldPage !== 'undefined' && BrenvaldPage.polish;
      var tag = function (at) { return String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3)); };
      if (bytes.byteLength < 12 || tag(0) !== 'RIFF' || tag(8) !== 'sfbk')
        return polish ? 'to nie jest plik SoundFont 2 (' + bytes.byteLength + ' bajtów)' : 'not a SoundFont 2 file (' + bytes.byteLength + ' bytes)';
      var length = view.getUint32(4, true) + 8;
      if (length > bytes.byteLength)
        return polish ? 'ucięty: ' + bytes.byteLength + ' z ' + length + ' bajtów' : 'cut short: ' + bytes.byteLength + ' of ' + length + ' bytes';
      return null;
    },

    deviceOf: function (id) {
      var device = PAGE.music.device;
      return device && device.id === id ? device : null;
    },
  },

  web_page_start__deps: ['$PAGE'],
  web_page_start: function () {
    if (typeof BrenvaldInput !== 'undefined') BrenvaldInput.start({ fullScreen: PAGE.toggleFullScreen, wake: PAGE.wake });
    window.addEventListener('keydown', PAGE.unlockAudio, true);
    window.addEventListener('pointerdown', PAGE.unlockAudio, true);
    if (typeof JSSynth === 'undefined') {
      PAGE.musicFailed('noLibrary');
      return;
    }
    fetch('TimGM6mb.sf2').then(function (response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.arrayBuffer();
    }).then(function (font) {
      var fault = PAGE.fontFault(font);
      if (fault) {
        PAGE.musicFailed('fontDamaged', fault);
        return;
      }
      PAGE.music.font = font;
      PAGE.startSynth();
    }, function (error) {
      PAGE.musicFailed('fontMissing', PAGE.describe(error, 'HTTP'));
    });
  },

  web_page_has_focus__deps: ['$PAGE'],
  web_page_has_focus: function () { return document.hasFocus() ? 1 : 0; },

  web_set_title: function (title) { document.title = UTF8ToString(title); },

  web_show_cursor__deps: ['$PAGE'],
  web_show_cursor: function (show) {
    if (typeof BrenvaldInput !== 'undefined') BrenvaldInput.programCursor(show !== 0);
    else document.body.style.cursor = show ? '' : 'none';
  },

  web_toggle_full_screen__deps: ['$PAGE'],
  web_toggle_full_screen: function () { PAGE.toggleFullScreen(); },

  web_wait__deps: ['$PAGE'],
  web_wait: function (forFrame) {
    return Asyncify.handleSleep(function (wakeUp) {
      var frame = 0, done = false;
      function finish(byFrame) {
        if (done) return;
        done = true;
        PAGE.sleeper = null;
        if (frame) cancelAnimationFrame(frame);
        wakeUp(byFrame ? 1 : 0);
      }
      if (PAGE.wakePending) {
        PAGE.wakePending = false;
        Promise.resolve().then(function () { finish(false); });
        return;
      }
      PAGE.sleeper = finish;
      if (forFrame) frame = requestAnimationFrame(function () { frame = 0; finish(true); });
    });
  },

  web_wake__deps: ['$PAGE'],
  web_wake: function () { PAGE.wake(); },

  web_halt: function () { Asyncify.handleSleep(function () {}); },

  web_report__deps: ['$PAGE'],
  web_report: function (text) { PAGE.report(UTF8ToString(text)); },

  web_show_closing_screen__deps: ['$PAGE'],
  web_show_closing_screen: function (code) {
    var music = PAGE.music;
    if (music.node) music.node.disconnect();
    if (music.audio) music.audio.close().catch(function () {});
    window.removeEventListener('keydown', PAGE.unlockAudio, true);
    window.removeEventListener('pointerdown', PAGE.unlockAudio, true);
    document.body.style.cursor = '';
    ['screen', 'box', 'main', 'tools', 'start'].forEach(function (id) { var e = PAGE.element(id); if (e) e.hidden = true; });
    var closing = PAGE.element('closing');
    if (!closing) return;
    var title = closing.querySelector('.title');
    if (title) title.textContent = document.title;
    var again = closing.querySelector('button');
    if (again) again.onclick = function () { location.reload(); };
    // Enter and Space read again: taken here, before the reader's own key handlers (which
    // keep every key from the page's default) see them.
    document.addEventListener('keydown', function (event) {
      if (event.code !== 'Enter' && event.code !== 'NumpadEnter' && event.code !== 'Space') return;
      event.preventDefault();
      event.stopImmediatePropagation();
      if (!event.repeat && again) again.click();
    }, true);
    closing.dataset.exitCode = String(code);
    closing.hidden = false;
    if (again) again.focus();
  },

  // ---- the screen (screen.js) ----
  web_screen_open__deps: ['$PAGE'],
  web_screen_open: function (width, height) {
    if (typeof BrenvaldScreen === 'undefined' || width !== 640 || height !== 480) return 0;
    if (!BrenvaldScreen.open(PAGE.element('screen'), PAGE.element('stage'))) return 0;
    PAGE.canvas = PAGE.element('screen');
    return 1;
  },

  web_screen_wants_rgba: function () { return BrenvaldScreen.way() === '2d' ? 1 : 0; },

  web_screen_take_spoiled: function () { return BrenvaldScreen.takeSpoiled() ? 1 : 0; },

  web_screen_present: function (pixels, pitch, rgba, runs, count) {
    BrenvaldScreen.present(HEAPU16, pixels >> 1, pitch, HEAP32.subarray(runs >> 2, (runs >> 2) + 2 * count), count,
                           rgba ? HEAPU8.subarray(rgba, rgba + 640 * 480 * 4) : null);
  },

  // ---- made-up presses (input.js) ----
  web_input_take: function () {
    return typeof BrenvaldInput === 'undefined' ? 0 : BrenvaldInput.take();
  },

  // ---- the dialog ----
  web_box_open__deps: ['$PAGE'],
  web_box_open: function (text, caption, buttons, errorIcon) {
    var box = PAGE.element('box');
    if (!box) {
      PAGE.answer = buttons === 2 ? 7 : 1;
      PAGE.wake();
      return;
    }
    box.querySelector('.caption').textContent = UTF8ToString(caption);
    box.querySelector('.text').textContent = UTF8ToString(text).replace(/\r/g, '');
    box.classList.toggle('error', errorIcon !== 0);
    var row = box.querySelector('.buttons');
    row.textContent = '';
    var choices = buttons === 2 ? [['Tak', 6], ['Nie', 7]] : [['OK', 1]];
    var yes = choices[0][1], no = choices[choices.length - 1][1];
    function close(answer) {
      box.hidden = true;
      document.removeEventListener('keydown', PAGE.boxKeys, true);
      PAGE.boxKeys = null;
      PAGE.answer = answer;
      PAGE.wake();
    }
    choices.forEach(function (choice) {
      var button = document.createElement('button');
      button.type = 'button';
      button.textContent = choice[0];
      button.dataset.answer = String(choice[1]);
      button.addEventListener('click', function () { close(choice[1]); });
      row.appendChild(button);
    });
    // Enter is Tak, Esc is Nie (OK for a box with one button); a key still held from
    // before the box repeats without answering it.
    PAGE.boxKeys = function (event) {
      if (event.key !== 'Enter' && event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      if (event.repeat) return;
      close(event.key === 'Enter' ? yes : no);
    };
    document.addEventListener('keydown', PAGE.boxKeys, true);
    box.hidden = false;
    row.firstChild.focus();
  },

  web_box_answer__deps: ['$PAGE'],
  web_box_answer: function () {
    var answer = PAGE.answer;
    PAGE.answer = 0;
    return answer;
  },

  // ---- files ----
  web_download: function (name, data, length) {
    var blob = new Blob([HEAPU8.slice(data, data + length)], { type: 'application/octet-stream' });
    var url = URL.createObjectURL(blob);
    var link = document.createElement('a');
    link.href = url;
    link.download = UTF8ToString(name);
    link.hidden = true;
    document.body.appendChild(link);
    try {
      link.click();
    } catch (error) {
      PAGE.report('downloadRefused', link.download);
    }
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
  },

  // ---- music ----
  web_music_available__deps: ['$PAGE'],
  web_music_available: function () { return PAGE.music.failed ? 0 : 1; },

  web_music_load__deps: ['$PAGE'],
  web_music_load: function (id, data, length) {
    var device = { id: id, bytes: HEAPU8.slice(data, data + length), playing: false, atEnd: false };
    PAGE.music.device = device;
    if (PAGE.music.synth) PAGE.loadPlayer(device);
  },

  web_music_play__deps: ['$PAGE'],
  web_music_play: function (id) {
    var device = PAGE.deviceOf(id);
    if (!device) return;
    device.playing = true;
    if (PAGE.music.synth) PAGE.music.synth.playPlayer();
    PAGE.followPlaying();
  },

  web_music_hold__deps: ['$PAGE'],
  web_music_hold: function (id) {
    var device = PAGE.deviceOf(id);
    if (!device) return;
    if (PAGE.music.synth && device.playing) PAGE.music.synth.stopPlayer();
    device.playing = false;
    PAGE.followPlaying();
  },

  web_music_seek__deps: ['$PAGE'],
  web_music_seek: function (id, toStart) {
    var device = PAGE.deviceOf(id), synth = PAGE.music.synth;
    if (!device) return;
    device.atEnd = !toStart;
    if (synth) synth.seekPlayer(toStart ? 0 : synth.getPlayerTotalTicks());
  },

  web_music_close__deps: ['$PAGE'],
  web_music_close: function (id) {
    var device = PAGE.deviceOf(id);
    if (!device) return;
    if (PAGE.music.synth) {
      if (device.playing) PAGE.music.synth.stopPlayer();
      PAGE.music.synth.closePlayer();
    }
    PAGE.music.device = null;
    PAGE.followPlaying();
  },

  web_music_take_end__deps: ['$PAGE'],
  web_music_take_end: function () {
    var ends = PAGE.music.ends;
    return ends.length ? ends.shift() : 0;
  },
};

mergeInto(LibraryManager.library, LibraryBrenvaldPage);
