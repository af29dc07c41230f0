// The page side of the web backend: the canvas and its place on the page, the full-screen
// switch, the sound graph, the page's storage of replaced files and the message dialog. The C++
// side (kit/web/*.cpp) calls these; everything here runs on the page's one thread.
//
// A test may define window.brakkaTestHooks before the game starts; then the backend notes the
// frames run, the input bits of each frame (input, by frame) and every sound start and stop
// there, and with soundTaps set in it the level of each sound and of the whole mix every frame.
// Without it the page behaves the same and keeps no notes.

mergeInto(LibraryManager.library, {
  $BrakkaPage__deps: ['brakka_sound_define_started', 'brakka_sound_decode_held', '$BrakkaBoard'],
  $BrakkaPage: {
    canvas: null,
    context: null,
    audio: null,
    master: null,
    // Making the browser's sound graph can hold the page up for a long while (a fresh browser
    // starts its audio service then), so it is made only once the first picture is on the
    // canvas; until then the sounds wait as samples and their voices as what was started.
    audioKind: null,  // the browser's AudioContext, while the graph is still to be made
    // by sound handle: {defined, samples, frames, channels, rate, buffer, gain, tap,
    //                   voices: [source, {loop} while waiting for the graph, or null]};
    // a sound started before the graph is made, or before its file has come (the site brings
    // the sounds once the title shows), has only its waiting voices until then.
    sounds: [],
    frame: 0,
    loop: null,  // the frame loop's {running}, while it runs
    // A touch counts as the player's own doing only as it ends (pointerup, touchend, click) on
    // some browsers, as it begins on others: sound is resumed on each of them.
    resumeEvents: ['keydown', 'pointerdown', 'touchstart', 'pointerup', 'touchend', 'click'],
    muted: false,
    focused: false,  // whether the page has had the focus yet
    storePrefix: 'brakka-vornathrix:',  // before each kept file's name in localStorage
    // What the game gives the page's own controls (brakka_page_controls): its glyph sheet's
    // file and layout, the rows its score panel takes, the Watch key's code and the kept
    // record's file. Until then there are no labels, no key to watch and nothing to share.
    controls: {glyphSheet: '', glyphWidth: 0, glyphHeight: 0, glyphsPerRow: 0, firstLetter: 0,
               panelRows: 0, watchCode: '', keptRecord: ''},
    hooks: function() {
      return typeof window !== 'undefined' && window.brakkaTestHooks ? window.brakkaTestHooks : null;
    },
    element: function(id) {
      return document.getElementById(id);
    },
    // What need not come before the first picture waits for it, each a task of its own once the
    // picture is on the canvas: the icon and the full-screen button (finishPage), the sound
    // graph (makeAudio), the touch controls.
    pictured: false,
    waiting: [],  // the functions that afterPicture holds back until then
    afterPicture: function(f) {
      if (BrakkaPage.pictured) {
        setTimeout(f, 0);
      } else {
        BrakkaPage.waiting.push(f);
      }
    },
    // The icon (its blob takes a trip through the browser's own process) and the full-screen
    // button (the page's first text layout).
    icon: null,  // the window icon's PNG bytes, until then
    finishPage: function() {
      var png = BrakkaPage.icon;
      BrakkaPage.icon = null;
      if (png) {
        var link = document.querySelector('link[rel="icon"]') || document.createElement('link');
        link.rel = 'icon';
        link.href = URL.createObjectURL(new Blob([png], {type: 'image/png'}));
        document.head.appendChild(link);
      }
      var button = BrakkaPage.element('full-screen');
      if (button) button.hidden = false;
      var replay = BrakkaPage.element('replay-buttons');
      if (replay) replay.hidden = false;
      BrakkaBoard.find();
    },
    // Watch presses the game's Watch key, held through a frame of it at least; Share gives a
    // link to the page that plays the kept round.
    replayButtons: function() {
      var watch = BrakkaPage.element('watch');
      var share = BrakkaPage.element('share');
      if (watch) {
        watch.onclick = function() {
          watch.blur();
          BrakkaPage.watchKept();
        };
      }
      if (share) {
        share.onclick = function() {
          share.blur();
          BrakkaPage.shareKept(false);
        };
      }
    },
    watchKept: function() {
      var code = BrakkaPage.controls.watchCode;
      if (!code) return;
      var key = {code: code, key: /^Key[A-Z]$/.test(code) ? code.charAt(3).toLowerCase() : ''};
      window.dispatchEvent(new KeyboardEvent('keydown', key));
      var refreshes = 3;
      var later = function() {
        if (--refreshes > 0) {
          requestAnimationFrame(later);
        } else {
          window.dispatchEvent(new KeyboardEvent('keyup', key));
        }
      };
      requestAnimationFrame(later);
    },
    // The link goes to the system's share sheet where there is one and the page is a phone's (or
    // `sheet`, the touch layout's own Share); otherwise to the clipboard, or it is shown.
    shareKept: function(sheet) {
      var hex = null;
      try {
        var record = BrakkaPage.controls.keptRecord;
        hex = record ? window.localStorage.getItem(BrakkaPage.storePrefix + record) : null;
      } catch (e) {
        hex = null;
      }
      if (!hex) {
        BrakkaPage.say('No round kept yet: set a high score first.');
        return;
      }
      var bytes = '';
      for (var i = 0; i + 1 < hex.length; i += 2) {
        bytes += String.fromCharCode(parseInt(hex.substr(i, 2), 16));
      }
      var link = window.location.href.split('#')[0] + '#replay=' +
          btoa(bytes).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
      BrakkaPage.sharedLink = link;
      var phone = window.matchMedia && window.matchMedia('(pointer: coarse)').matches;
      if ((sheet || phone) && navigator.share) {
        // A player who closes the sheet has chosen; any other refusal copies the link instead.
        navigator.share({title: 'Brakka Vornathrix', url: link}).catch(function(e) {
          if (!e || e.name !== 'AbortError') BrakkaPage.copyLink(link);
        });
      } else {
        BrakkaPage.copyLink(link);
      }
    },
    copyLink: function(link) {
      if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(link).then(function() {
          BrakkaPage.say('The link to the kept round is copied.');
        }, function() {
          BrakkaPage.say(link);
        });
      } else {
        BrakkaPage.say(link);
      }
    },
    sharedLink: '',
    say: function(text) {
      var status = BrakkaPage.element('replay-status');
      if (status) status.textContent = text;
    },
    // The sound graph, once the first picture shows: the master gain (and the test's tap), every
    // sound started so far, decoded now, and its voices from their beginning. The sounds not
    // started yet are decoded right after.
    makeAudio: function() {
      var Context = BrakkaPage.audioKind;
      if (!Context) return;
      BrakkaPage.sounds.forEach(function(entry, sound) {
        if (entry && !entry.defined) _brakka_sound_define_started(sound);
      });
      BrakkaPage.audioKind = null;
      setTimeout(function() { _brakka_sound_decode_held(); }, 0);
      try {
        // A buffer for steady playback rather than the smallest: the browser wakes to mix half
        // as often, and the buffer stays shorter than the desktop build's 46 ms.
        BrakkaPage.audio = new Context({latencyHint: 'playback'});
      } catch (e) {
        BrakkaPage.soundless();
        BrakkaPage.sounds = [];
        return;
      }
      var audio = BrakkaPage.audio;
      BrakkaPage.master = audio.createGain();
      BrakkaPage.master.gain.value = BrakkaPage.muted ? 0 : 1;
      var hooks = BrakkaPage.hooks();
      if (hooks && hooks.soundTaps) {
        // The level tap between the master gain and the speakers.
        hooks.masterTap = audio.createAnalyser();
        BrakkaPage.master.connect(hooks.masterTap);
        hooks.masterTap.connect(audio.destination);
        hooks.levels = hooks.levels || [];
      } else {
        BrakkaPage.master.connect(audio.destination);
      }
      BrakkaPage.sounds.forEach(function(entry) {
        if (!entry) return;
        if (!entry.defined) {
          BrakkaPage.keepLoops(entry);
          return;
        }
        BrakkaPage.makeSound(entry);
        entry.voices.forEach(function(waiting, voice) {
          if (waiting) BrakkaPage.play(entry, voice, waiting.loop);
        });
      });
    },
    // A sound whose file is still on its way keeps only its loops waiting for it: a short
    // sound heard late would be wrong, while a loop is heard from its beginning once it comes.
    keepLoops: function(entry) {
      entry.voices = entry.voices.map(function(waiting) {
        return waiting && waiting.loop ? waiting : null;
      });
    },
    soundless: function() {
      console.warn('brakka: no Web Audio in this browser; the game runs without sound');
    },
    // A sound becomes its buffer as it first starts, from the kit's decoded copy; one started
    // before the sound graph is made, when the graph is made (makeAudio).
    defineOnFirstStart: function(sound) {
      var entry = BrakkaPage.sounds[sound];
      if (BrakkaPage.audio && !(entry && entry.defined)) _brakka_sound_define_started(sound);
    },
    // 16-bit samples, interleaved when stereo, into an AudioBuffer of the sound's own.
    makeSound: function(entry) {
      var audio = BrakkaPage.audio;
      entry.gain = audio.createGain();
      if (entry.frames > 0) {
        var channels = entry.channels;
        var frames = entry.frames;
        var samples = entry.samples;
        entry.buffer = audio.createBuffer(channels, frames, entry.rate);
        for (var c = 0; c < channels; ++c) {
          var out = entry.buffer.getChannelData(c);
          for (var f = 0; f < frames; ++f) out[f] = samples[f * channels + c] / 32768;
        }
      }
      entry.samples = null;
      entry.gain.connect(BrakkaPage.master);
      var hooks = BrakkaPage.hooks();
      if (hooks && hooks.soundTaps) {
        entry.tap = audio.createAnalyser();
        entry.gain.connect(entry.tap);
      }
    },
    // The voice from the sound's beginning.
    play: function(entry, voice, loop) {
      entry.voices[voice] = null;
      if (!entry.buffer) return;
      var source = BrakkaPage.audio.createBufferSource();
      source.buffer = entry.buffer;
      source.loop = !!loop;
      source.connect(entry.gain);
      source.onended = function() {
        if (entry.voices[voice] === source) entry.voices[voice] = null;
      };
      entry.voices[voice] = source;
      source.start();
    },
    silence: function(source) {
      if (source && source.stop) {
        source.onended = null;
        try { source.stop(); } catch (e) {}
      }
    },
  },

  brakka_page_open__deps: ['$BrakkaPage'],
  brakka_page_open: function(caption, icon, iconSize) {
    document.title = UTF8ToString(caption);
    // The icon goes on the page once the first picture shows.
    BrakkaPage.icon = iconSize > 0 ? HEAPU8.slice(icon, icon + iconSize) : null;
    BrakkaPage.afterPicture(BrakkaPage.finishPage);
    var canvas = BrakkaPage.element('canvas');
    if (!canvas) return 0;
    BrakkaPage.canvas = canvas;
    BrakkaPage.context = canvas.getContext('2d', {alpha: false});
    if (!BrakkaPage.context) return 0;
    BrakkaPage.replayButtons();
    var replay = BrakkaPage.element('replay-buttons');
    var button = BrakkaPage.element('full-screen');
    if (button) {
      // Let go of the focus at once, so that Return or Space never press the button again.
      button.onclick = function() {
        _brakka_page_toggle_full_screen();
        button.blur();
      };
      // Shown while the pointer moves over the page, so that it never covers the picture of a
      // player who only uses the keys.
      var hideTimer = 0;
      document.addEventListener('pointermove', function() {
        button.classList.add('shown');
        if (replay) replay.classList.add('shown');
        clearTimeout(hideTimer);
        hideTimer = setTimeout(function() {
          button.classList.remove('shown');
          if (replay) replay.classList.remove('shown');
        }, 2500);
      });
    }
    return 1;
  },

  // The page in real (device) pixels, for the whole-number scale.
  brakka_page_measure__deps: ['$BrakkaPage'],
  brakka_page_measure: function(size) {
    var ratio = window.devicePixelRatio || 1;
    // Less what the open board takes beside or below the picture.
    var board = BrakkaBoard.reserved;
    HEAP32[size >> 2] = Math.floor((window.innerWidth - board.right) * ratio);
    HEAP32[(size >> 2) + 1] = Math.floor((window.innerHeight - board.bottom) * ratio);
  },

  brakka_page_place__deps: ['$BrakkaPage'],
  brakka_page_place: function(scale, left, top) {
    var canvas = BrakkaPage.canvas;
    if (!canvas) return;
    // A page laid out for touch places the picture by its own rule (touch_controls.js).
    if (BrakkaPage.placeForTouch && BrakkaPage.placeForTouch()) return;
    var ratio = window.devicePixelRatio || 1;
    canvas.style.width = (canvas.width * scale / ratio) + 'px';
    canvas.style.height = (canvas.height * scale / ratio) + 'px';
    canvas.style.left = (left / ratio) + 'px';
    canvas.style.top = (top / ratio) + 'px';
  },

  // RGBA bytes with alpha 255, width x height, at pixels in the heap.
  brakka_page_present__deps: ['$BrakkaPage'],
  brakka_page_present: function(pixels, width, height) {
    var canvas = BrakkaPage.canvas;
    if (!canvas || canvas.width !== width || canvas.height !== height) return -1;
    // The heap's own bytes, no copy; a fresh view at each call, as the heap's buffer is replaced
    // when memory grows.
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
    BrakkaPage.context.putImageData(new ImageData(bytes, width, height), 0, 0);
    if (!BrakkaPage.pictured) {
      BrakkaPage.pictured = true;
      var waiting = BrakkaPage.waiting;
      BrakkaPage.waiting = [];
      waiting.forEach(function(f) { setTimeout(f, 0); });
    }
    return 0;
  },

  brakka_page_set_title__deps: ['$BrakkaPage'],
  brakka_page_set_title: function(caption) {
    var text = UTF8ToString(caption);
    document.title = text;
    // What follows the name (a watch, a refused replay) is said on the page as well.
    var dash = text.indexOf(' - ');
    BrakkaPage.say(dash >= 0 ? text.slice(dash + 3) : '');
  },

  brakka_page_controls__deps: ['$BrakkaPage'],
  brakka_page_controls: function(glyphSheet, glyphWidth, glyphHeight, glyphsPerRow, firstLetter,
                                 panelRows, watchCode, keptRecord) {
    BrakkaPage.controls = {
      glyphSheet: UTF8ToString(glyphSheet), glyphWidth: glyphWidth, glyphHeight: glyphHeight,
      glyphsPerRow: glyphsPerRow, firstLetter: firstLetter, panelRows: panelRows,
      watchCode: UTF8ToString(watchCode), keptRecord: UTF8ToString(keptRecord),
    };
  },

  brakka_page_replay_link__deps: ['$stringToNewUTF8'],
  brakka_page_replay_link: function() {
    var hash = window.location.hash || '';
    return hash.indexOf('replay=') >= 0 ? stringToNewUTF8(hash) : 0;
  },

  brakka_page_show_cursor__deps: ['$BrakkaPage'],
  brakka_page_show_cursor: function(visible) {
    if (BrakkaPage.canvas) BrakkaPage.canvas.style.cursor = visible ? 'auto' : 'none';
  },

  brakka_page_toggle_full_screen__deps: ['$BrakkaPage'],
  brakka_page_toggle_full_screen: function() {
    var stage = BrakkaPage.element('stage') || document.documentElement;
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(function() {});
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(function() {});
    }
  },

  // True while the page is shown and has the focus: the only time frames run. Embedded in
  // another site's page, the game has no focus until the player clicks into it; until then its
  // title runs, so that the frame shows the game rather than black.
  brakka_page_active__deps: ['$BrakkaPage'],
  brakka_page_active: function() {
    if (document.hidden) return 0;
    if (document.hasFocus()) {
      BrakkaPage.focused = true;
      return 1;
    }
    return window.parent !== window && !BrakkaPage.focused ? 1 : 0;
  },

  // The time of the display refresh being handled, the same for every callback of it.
  brakka_page_refresh_time: function() {
    var t = document.timeline ? document.timeline.currentTime : null;
    return typeof t === 'number' ? t : performance.now();
  },

  // The frame loop: step(context) at each display refresh from the next one on, the next
  // refresh asked for once the step has returned, until brakka_page_stop_refreshes.
  brakka_page_run_each_refresh__deps: ['$BrakkaPage', '$callUserCallback'],
  brakka_page_run_each_refresh: function(step, context) {
    var loop = {running: true};
    BrakkaPage.loop = loop;
    var refresh = function() {
      if (!loop.running || ABORT) return;
      callUserCallback(function() { {{{ makeDynCall('vi', 'step') }}}(context); });
      if (loop.running) requestAnimationFrame(refresh);
    };
    requestAnimationFrame(refresh);
  },

  brakka_page_stop_refreshes__deps: ['$BrakkaPage'],
  brakka_page_stop_refreshes: function() {
    if (BrakkaPage.loop) BrakkaPage.loop.running = false;
    BrakkaPage.loop = null;
  },

  brakka_page_note_frame__deps: ['$BrakkaPage'],
  brakka_page_note_frame: function(frame) {
    BrakkaPage.frame = frame;
    var hooks = BrakkaPage.hooks();
    if (hooks) hooks.frames = frame + 1;
  },

  brakka_page_note_input__deps: ['$BrakkaPage'],
  brakka_page_note_input: function(bits) {
    var hooks = BrakkaPage.hooks();
    if (hooks) (hooks.input = hooks.input || []).push(bits >>> 0);
  },

  brakka_page_ended__deps: ['$BrakkaPage'],
  brakka_page_ended: function() {
    if (BrakkaPage.canvas) BrakkaPage.canvas.style.display = 'none';
    var ended = BrakkaPage.element('ended');
    if (ended) ended.hidden = false;
    // Playing again is a new start of the page; the button has the focus, so Return or Space
    // press it too.
    var again = BrakkaPage.element('play-again');
    if (again) {
      again.onclick = function() { location.reload(); };
      again.focus();
    }
    var hooks = BrakkaPage.hooks();
    if (hooks) hooks.ended = true;
  },

  // A modal dialog with the caption, the text and one OK button. The page cannot wait for it;
  // the game has already given up when it shows.
  brakka_page_message__deps: ['$BrakkaPage'],
  brakka_page_message: function(text, caption) {
    var dialog = document.createElement('dialog');
    dialog.id = 'message';
    var title = document.createElement('h1');
    title.textContent = UTF8ToString(caption);
    var body = document.createElement('p');
    body.textContent = UTF8ToString(text);
    var form = document.createElement('form');
    form.method = 'dialog';
    var ok = document.createElement('button');
    ok.textContent = 'OK';
    form.appendChild(ok);
    dialog.appendChild(title);
    dialog.appendChild(body);
    dialog.appendChild(form);
    document.body.appendChild(dialog);
    dialog.addEventListener('close', function() { dialog.remove(); });
    if (dialog.showModal) {
      dialog.showModal();
      ok.focus();
    } else {
      dialog.setAttribute('open', '');
    }
  },

  // ---- Sound ----

  brakka_sound_open__deps: ['$BrakkaPage'],
  brakka_sound_open: function() {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      BrakkaPage.soundless();
      return 0;
    }
    BrakkaPage.audioKind = Context;
    BrakkaPage.afterPicture(BrakkaPage.makeAudio);
    // The browser keeps sound suspended until the player does something on the page.
    var resume = function() {
      if (BrakkaPage.audio && BrakkaPage.audio.state === 'suspended') {
        BrakkaPage.audio.resume().catch(function() {});
      }
    };
    BrakkaPage.resume = resume;
    BrakkaPage.resumeEvents.forEach(function(type) {
      window.addEventListener(type, resume, true);
    });
    return 1;
  },

  // The kit's sound switch on the page: the master gain to nothing and back, every voice playing
  // on beneath it, so unmuting hears where the game is. The Sound button shows the state.
  brakka_sound_show_muted__deps: ['$BrakkaPage'],
  brakka_sound_show_muted: function(muted) {
    BrakkaPage.muted = !!muted;
    if (BrakkaPage.master) BrakkaPage.master.gain.value = BrakkaPage.muted ? 0 : 1;
    var button = BrakkaPage.element('sound');
    if (button) button.setAttribute('aria-pressed', BrakkaPage.muted ? 'false' : 'true');
    var hooks = BrakkaPage.hooks();
    if (hooks) hooks.muted = BrakkaPage.muted;
  },

  brakka_sound_close__deps: ['$BrakkaPage'],
  brakka_sound_close: function() {
    if (!BrakkaPage.audio && !BrakkaPage.audioKind) return;
    BrakkaPage.resumeEvents.forEach(function(type) {
      window.removeEventListener(type, BrakkaPage.resume, true);
    });
    if (BrakkaPage.audio) BrakkaPage.audio.close().catch(function() {});
    BrakkaPage.audio = null;
    BrakkaPage.audioKind = null;
    BrakkaPage.sounds = [];
  },

  // 16-bit samples at rate, interleaved when stereo: a copy, made into the sound's own
  // AudioBuffer at once or when the sound graph is made.
  brakka_sound_define__deps: ['$BrakkaPage'],
  brakka_sound_define: function(sound, samples, frames, channels, rate) {
    if (!BrakkaPage.audio && !BrakkaPage.audioKind) return;
    var first = samples >> 1;
    var entry = BrakkaPage.sounds[sound] || {voices: []};
    entry.defined = true;
    entry.samples = HEAP16.slice(first, first + frames * channels);
    entry.frames = frames;
    entry.channels = channels;
    entry.rate = rate;
    if (BrakkaPage.audio) BrakkaPage.makeSound(entry);
    BrakkaPage.sounds[sound] = entry;
  },

  // Starts the voice from the sound's beginning, cutting off what it still played.
  brakka_sound_start__deps: ['$BrakkaPage'],
  brakka_sound_start: function(sound, voice, loop) {
    BrakkaPage.defineOnFirstStart(sound);
    var entry = BrakkaPage.sounds[sound];
    var hooks = BrakkaPage.hooks();
    if (hooks) {
      hooks.sounds = hooks.sounds || [];
      hooks.sounds.push({kind: 'start', sound: sound, voice: voice, loop: !!loop,
                         frame: BrakkaPage.frame,
                         time: BrakkaPage.audio ? BrakkaPage.audio.currentTime : 0});
    }
    if (!entry && (BrakkaPage.audioKind || BrakkaPage.audio)) {
      entry = BrakkaPage.sounds[sound] = {defined: false, voices: []};
    }
    if (!entry) return;
    BrakkaPage.silence(entry.voices[voice]);
    entry.voices[voice] = {loop: !!loop};
    if (BrakkaPage.audio && entry.defined) {
      BrakkaPage.play(entry, voice, loop);
    } else if (BrakkaPage.audio) {
      BrakkaPage.keepLoops(entry);
    }
  },

  // A sound file the site brings after the start (Module.bringSound, site_start.js): written
  // into the file system under its name once whole, then the kit told by its number, which
  // decodes it; not before the first picture, which a file from a near server or the offline
  // copy would otherwise hold up.
  brakka_sound_bring__deps: ['$BrakkaPage', '$FS', '$callUserCallback', 'brakka_sound_brought'],
  brakka_sound_bring: function(path, number) {
    if (typeof Module.bringSound !== 'function') return 0;
    var name = UTF8ToString(path);
    Module.bringSound(name).then(function(bytes) {
      FS.writeFile(name, new Uint8Array(bytes));
      return 1;
    }).catch(function() {
      return 0;
    }).then(function(whole) {
      BrakkaPage.afterPicture(function() {
        if (ABORT) return;
        callUserCallback(function() { _brakka_sound_brought(number, whole); });
      });
    });
    return 1;
  },

  brakka_sound_arrived__deps: ['$BrakkaPage', 'brakka_sound_define_started'],
  brakka_sound_arrived: function(sound) {
    var entry = BrakkaPage.sounds[sound];
    // Before the sound graph is made, makeAudio makes its buffer with the others'.
    if (!entry || entry.defined || !BrakkaPage.audio) return;
    _brakka_sound_define_started(sound);
    entry.voices.forEach(function(waiting, voice) {
      if (waiting) BrakkaPage.play(entry, voice, waiting.loop);
    });
  },

  brakka_sound_stop__deps: ['$BrakkaPage'],
  brakka_sound_stop: function(sound) {
    var entry = BrakkaPage.sounds[sound];
    var hooks = BrakkaPage.hooks();
    if (hooks) {
      hooks.sounds = hooks.sounds || [];
      hooks.sounds.push({kind: 'stop', sound: sound, frame: BrakkaPage.frame,
                         time: BrakkaPage.audio ? BrakkaPage.audio.currentTime : 0});
    }
    if (!entry) return;
    entry.voices.forEach(BrakkaPage.silence);
    entry.voices = [];
  },

  // Called once a frame: with the hooks on, the level of every sound and of the whole mix.
  brakka_sound_note_levels__deps: ['$BrakkaPage'],
  brakka_sound_note_levels: function() {
    var hooks = BrakkaPage.hooks();
    if (!hooks || !hooks.masterTap || !hooks.levels) return;
    var rms = function(tap) {
      if (!tap) return 0;
      var data = new Float32Array(tap.fftSize);
      tap.getFloatTimeDomainData(data);
      var sum = 0;
      for (var i = 0; i < data.length; ++i) sum += data[i] * data[i];
      return Math.sqrt(sum / data.length);
    };
    hooks.levels.push({frame: BrakkaPage.frame,
                       state: BrakkaPage.audio ? BrakkaPage.audio.state : 'none',
                       time: BrakkaPage.audio ? BrakkaPage.audio.currentTime : 0,
                       master: rms(hooks.masterTap),
                       sounds: BrakkaPage.sounds.map(function(e) { return rms(e && e.tap); })});
  },

  // ---- Files kept in the page's storage ----

  // Replaced files are kept in localStorage as hex, one key per file name after storePrefix.
  brakka_store_put__deps: ['$BrakkaPage'],
  brakka_store_put: function(path, bytes, size) {
    var hex = '';
    for (var i = 0; i < size; ++i) {
      hex += (HEAPU8[bytes + i] | 0x100).toString(16).slice(1);
    }
    try {
      window.localStorage.setItem(BrakkaPage.storePrefix + UTF8ToString(path), hex);
      return 0;
    } catch (e) {
      return -1;
    }
  },

  // Writes every kept file over the packed one. A damaged value is read as far as it is whole,
  // like a short file on the desktop.
  brakka_store_restore__deps: ['$BrakkaPage', '$FS'],
  brakka_store_restore: function() {
    var storage;
    try {
      storage = window.localStorage;
    } catch (e) {
      return;
    }
    if (!storage) return;
    var prefix = BrakkaPage.storePrefix;
    var kept = [];
    // Storage the browser refuses, or that throws at a read, is storage with nothing in it.
    try {
      for (var k = 0; k < storage.length; ++k) {
        var key = storage.key(k);
        if (key && key.indexOf(prefix) === 0) kept.push([key, storage.getItem(key) || '']);
      }
    } catch (e) {
      return;
    }
    kept.forEach(function(entry) {
      var key = entry[0];
      var hex = entry[1];
      var bytes = [];
      for (var i = 0; i + 2 <= hex.length; i += 2) {
        var pair = hex.substr(i, 2);
        if (!/^[0-9a-fA-F]{2}$/.test(pair)) break;
        bytes.push(parseInt(pair, 16));
      }
      try {
        FS.writeFile(key.substr(prefix.length), new Uint8Array(bytes));
      } catch (e) {
      }
    });
  },
});
