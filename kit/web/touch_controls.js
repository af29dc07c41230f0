// The touch controls of the web backend and the page laid out for a phone or tablet: a stick on
// the left, Bomb and Start on the right, Sound, Full screen, Watch and Share, all over or beside
// the picture.
// Fingers reach the game through brakka_touch_set (web_input.cpp), as keys do. The picture has
// its touch place from the first frame; the controls, hidden until a touch anyway, are made
// once the first picture is on the canvas, or at the first touch if that comes sooner.
//
// The picture's scale on a touch page: the whole-number scale in device pixels when the picture
// at it is at least 85% of the size that fills the space (a tablet held level); otherwise the
// scale that fills the space, drawn with nearest-neighbour pixels (a phone, either way up).

mergeInto(LibraryManager.library, {
  $BrakkaTouch__deps: ['$BrakkaPage', '$BrakkaBoard', '$FS', 'brakka_sound_button', 'brakka_touch_set'],
  $BrakkaTouch: {
    open: false,
    seen: false,     // a touch has been seen: the page is laid out for touch from then on
    shown: false,    // the controls are on the page
    due: false,      // the controls may be made: the first picture is on the canvas, or a touch
    stage: null,
    probe: null,     // an empty element padded by the safe-area insets, to read them
    stick: null,
    knob: null,
    buttons: {},     // by name: the element
    fingers: {},     // by pointer id: {control, x, y}
    axes: [0, 0],    // the stick, each -1..1
    glyphs: null,    // the glyph sheet, once decoded
    // A button held by a finger stays held while the finger is this far past its edge (CSS px).
    slop: 24,

    coarse: function() {
      return !!(window.matchMedia && window.matchMedia('(pointer: coarse)').matches);
    },
    active: function() {
      return BrakkaTouch.open && (BrakkaTouch.seen || BrakkaTouch.coarse());
    },

    make: function(tag, id, name, className) {
      var element = document.createElement(tag);
      element.id = id;
      if (tag === 'button') element.type = 'button';
      if (name) element.setAttribute('aria-label', name);
      if (className) element.className = className;
      return element;
    },

    // A label in the game's own letters, drawn from its glyph sheet (BrakkaPage.controls); black
    // is see-through, as in the game. `height` in CSS pixels.
    label: function(element, text, height) {
      var glyphs = BrakkaPage.controls;
      var w = glyphs.glyphWidth;
      var h = glyphs.glyphHeight;
      var canvas = document.createElement('canvas');
      canvas.className = 'touch-label';
      canvas.width = Math.max(1, w * text.length);
      canvas.height = Math.max(1, h);
      canvas.style.height = height + 'px';
      canvas.style.width = (h > 0 ? height * w / h * text.length : 0) + 'px';
      canvas.setAttribute('aria-hidden', 'true');
      element.appendChild(canvas);
      var draw = function() {
        var sheet = BrakkaTouch.glyphs;
        var context = canvas.getContext('2d');
        for (var i = 0; i < text.length; ++i) {
          var c = text.charCodeAt(i);
          var tile = c >= 65 && c <= 90 ? glyphs.firstLetter + c - 65 : -1;  // A..Z
          if (tile < 0) continue;
          var row = glyphs.glyphsPerRow;
          context.drawImage(sheet, (tile % row) * w, Math.floor(tile / row) * h, w, h, i * w, 0,
                            w, h);
        }
        var image = context.getImageData(0, 0, canvas.width, canvas.height);
        for (var p = 0; p < image.data.length; p += 4) {
          if (image.data[p] === 0 && image.data[p + 1] === 0 && image.data[p + 2] === 0) {
            image.data[p + 3] = 0;
          }
        }
        context.putImageData(image, 0, 0);
      };
      if (BrakkaTouch.glyphs) {
        draw();
      } else {
        (BrakkaTouch.labels = BrakkaTouch.labels || []).push(draw);
      }
    },

    loadGlyphs: function() {
      var bytes;
      var file = BrakkaPage.controls.glyphSheet;
      if (!file) return;
      try {
        bytes = FS.readFile('/' + file);
      } catch (e) {
        return;  // the game reports its missing sheet itself
      }
      var image = new Image();
      image.onload = function() {
        BrakkaTouch.glyphs = image;
        (BrakkaTouch.labels || []).forEach(function(draw) { draw(); });
        BrakkaTouch.labels = [];
      };
      image.src = URL.createObjectURL(new Blob([bytes], {type: 'image/png'}));
    },

    // The page's part of the touch layout, all that the picture's place needs.
    prepare: function() {
      var stage = BrakkaPage.element('stage') || document.body;
      BrakkaTouch.stage = stage;
      stage.classList.toggle('touch-shown', BrakkaTouch.shown);
      // Where the browser has no Fullscreen API (an iPhone), the installed page runs standalone.
      if (!document.fullscreenEnabled) stage.classList.add('touch-no-full-screen');
      var probe = BrakkaTouch.make('div', 'touch-safe-area');
      stage.appendChild(probe);
      BrakkaTouch.probe = probe;
    },

    build: function() {
      var stage = BrakkaTouch.stage;
      var stick = BrakkaTouch.make('div', 'touch-stick', 'Fly', 'touch-control');
      stick.setAttribute('role', 'button');
      var knob = BrakkaTouch.make('div', 'touch-knob');
      stick.appendChild(knob);
      BrakkaTouch.stick = stick;
      BrakkaTouch.knob = knob;
      stage.appendChild(stick);
      BrakkaTouch.listen(stick, 'stick');

      [['bomb', 'Bomb', 'BOMB'], ['start', 'Start', 'START']].forEach(function(b) {
        var button = BrakkaTouch.make('button', 'touch-' + b[0], b[1], 'touch-control');
        BrakkaTouch.label(button, b[2], 16);
        stage.appendChild(button);
        BrakkaTouch.buttons[b[0]] = button;
        BrakkaTouch.listen(button, b[0]);
      });

      var sound = BrakkaTouch.make('button', 'sound', 'Sound', 'touch-small');
      sound.setAttribute('aria-pressed', BrakkaPage.muted ? 'false' : 'true');
      BrakkaTouch.label(sound, 'SOUND', 14);
      sound.onclick = function() {
        _brakka_sound_button();
        sound.blur();
      };
      stage.appendChild(sound);
      BrakkaTouch.buttons.sound = sound;

      // Watch and Share as the page's own buttons do; a phone's Share opens its share sheet.
      // Watch's key would hide the controls as a key does: they stay, for the next tap.
      [['watch', 'Watch', 'WATCH', function() {
        BrakkaPage.watchKept();
        BrakkaTouch.show(true);
      }], ['share', 'Share', 'SHARE', function() { BrakkaPage.shareKept(true); }]].forEach(
          function(b) {
            var button = BrakkaTouch.make('button', 'touch-' + b[0], b[1], 'touch-small');
            BrakkaTouch.label(button, b[2], 14);
            button.onclick = function() {
              button.blur();
              b[3]();
            };
            stage.appendChild(button);
            BrakkaTouch.buttons[b[0]] = button;
          });
      // The board's control, shown once the page has found a board.
      var board = BrakkaTouch.make('button', 'touch-board', 'Board', 'touch-small');
      BrakkaTouch.label(board, 'BOARD', 14);
      board.hidden = !BrakkaBoard.at;
      stage.appendChild(board);
      BrakkaTouch.buttons.board = board;

      var full = BrakkaPage.element('full-screen');
      if (full) {
        BrakkaTouch.label(full, 'FULL', 14);
        BrakkaTouch.buttons.full = full;
      }
      BrakkaTouch.loadGlyphs();
    },

    // The controls' fingers: each pointer belongs to the control it went down on until it lifts.
    listen: function(element, control) {
      element.addEventListener('pointerdown', function(e) {
        if (!BrakkaTouch.shown) return;
        e.preventDefault();
        try { element.setPointerCapture(e.pointerId); } catch (err) {}
        BrakkaTouch.fingers[e.pointerId] = {control: control, x: e.clientX, y: e.clientY};
        BrakkaTouch.update();
      });
      element.addEventListener('pointermove', function(e) {
        var finger = BrakkaTouch.fingers[e.pointerId];
        if (!finger) return;
        finger.x = e.clientX;
        finger.y = e.clientY;
        BrakkaTouch.update();
      });
      var lift = function(e) {
        if (!BrakkaTouch.fingers[e.pointerId]) return;
        delete BrakkaTouch.fingers[e.pointerId];
        BrakkaTouch.update();
      };
      ['pointerup', 'pointercancel', 'lostpointercapture'].forEach(function(type) {
        element.addEventListener(type, lift);
      });
    },

    // Every finger's place into the stick's axes and the buttons held, and those to the game.
    update: function() {
      var held = {bomb: false, start: false};
      var axes = [0, 0];
      for (var id in BrakkaTouch.fingers) {
        var finger = BrakkaTouch.fingers[id];
        if (finger.control === 'stick') {
          // Past the stick's edge the finger still steers, at full travel.
          var box = BrakkaTouch.stick.getBoundingClientRect();
          var radius = box.width / 2;
          var dx = (finger.x - (box.left + radius)) / radius;
          var dy = (finger.y - (box.top + radius)) / radius;
          var length = Math.sqrt(dx * dx + dy * dy);
          if (length > 1) {
            dx /= length;
            dy /= length;
          }
          axes = [dx, dy];
        } else {
          var r = BrakkaTouch.buttons[finger.control].getBoundingClientRect();
          var slop = BrakkaTouch.slop;
          if (finger.x >= r.left - slop && finger.x <= r.right + slop &&
              finger.y >= r.top - slop && finger.y <= r.bottom + slop) {
            held[finger.control] = true;
          }
        }
      }
      BrakkaTouch.axes = axes;
      var knob = BrakkaTouch.knob;
      var half = BrakkaTouch.stick.getBoundingClientRect().width / 2;
      knob.style.transform = 'translate(' + (axes[0] * half * 0.6) + 'px, ' +
                             (axes[1] * half * 0.6) + 'px)';
      BrakkaTouch.buttons.bomb.classList.toggle('held', held.bomb);
      BrakkaTouch.buttons.start.classList.toggle('held', held.start);
      var axis = function(v) { return Math.max(-32768, Math.min(32767, Math.round(v * 32767))); };
      _brakka_touch_set(axis(axes[0]), axis(axes[1]), held.bomb ? 1 : 0, held.start ? 1 : 0);
    },

    releaseAll: function() {
      BrakkaTouch.fingers = {};
      if (BrakkaTouch.open && BrakkaTouch.stick) BrakkaTouch.update();
    },

    show: function(shown) {
      if (BrakkaTouch.shown === shown || !BrakkaTouch.stage) return;
      BrakkaTouch.shown = shown;
      if (!shown) BrakkaTouch.releaseAll();
      BrakkaTouch.stage.classList.toggle('touch-shown', shown);
    },

    insets: function() {
      var style = window.getComputedStyle(BrakkaTouch.probe);
      return {top: parseFloat(style.paddingTop) || 0, right: parseFloat(style.paddingRight) || 0,
              bottom: parseFloat(style.paddingBottom) || 0,
              left: parseFloat(style.paddingLeft) || 0};
    },

    // The scale in device pixels for a picture in a space of width x height device pixels.
    sharpScale: function(width, height) {
      var fit = Math.min(width / 640, height / 400);
      var whole = Math.floor(fit);
      return whole >= 1 && whole >= 0.85 * fit ? whole : fit;
    },

    put: function(element, left, top, width, height) {
      element.style.left = left + 'px';
      element.style.top = top + 'px';
      if (width !== undefined) {
        element.style.width = width + 'px';
        element.style.height = height + 'px';
      }
    },

    // Lays out the picture and the controls (once they are made); false when the page is not a
    // touch page, so that the desktop rule places the picture.
    place: function() {
      if (!BrakkaTouch.active()) return false;
      if (!BrakkaTouch.stage) BrakkaTouch.prepare();
      if (BrakkaTouch.due && !BrakkaTouch.stick) BrakkaTouch.build();
      var stage = BrakkaTouch.stage;
      document.documentElement.classList.add('touch-page');
      stage.classList.add('touch-layout');
      var canvas = BrakkaPage.canvas;
      var ratio = window.devicePixelRatio || 1;
      var safe = BrakkaTouch.insets();
      var x0 = safe.left;
      var y0 = safe.top;
      // Less what the open board takes beside or below the picture.
      var width = window.innerWidth - safe.left - safe.right - BrakkaBoard.reserved.right;
      var height = window.innerHeight - safe.top - safe.bottom - BrakkaBoard.reserved.bottom;
      var portrait = height > width;
      // Upright, the picture takes the top and at most 60% of the height; level, all of it.
      var spaceHeight = portrait ? Math.min(height * 0.6, width * 400 / 640) : height;
      var scale = BrakkaTouch.sharpScale(width * ratio, spaceHeight * ratio);
      var pw = Math.round(640 * scale) / ratio;
      var ph = Math.round(400 * scale) / ratio;
      var snap = function(v) { return Math.round(v * ratio) / ratio; };
      var left = snap(x0 + (width - pw) / 2);
      var top = portrait ? y0 : snap(y0 + (height - ph) / 2);
      BrakkaTouch.put(canvas, left, top, pw, ph);
      var panelBottom = top + BrakkaPage.controls.panelRows * ph / 400;
      if (!BrakkaTouch.stick) return true;

      var stick = BrakkaTouch.stick;
      var bomb = BrakkaTouch.buttons.bomb;
      var start = BrakkaTouch.buttons.start;
      var buttons = BrakkaTouch.buttons;
      var small = [buttons.sound, buttons.full, buttons.watch, buttons.share, buttons.board];
      small = small.filter(function(b) {
        return b && !(b === buttons.board && b.hidden) &&
               !(b.id === 'full-screen' && stage.classList.contains('touch-no-full-screen'));
      });
      var smallW = 64;
      var smallH = 48;
      var edge = 16;
      var clamp = function(v, lo, hi) { return Math.max(lo, Math.min(hi, v)); };
      var stickR, bombR, stickX, stickY, bombX, bombY;
      var smallBottom = panelBottom;
      if (portrait) {
        // The controls below the picture: the small buttons in a row under its right side.
        var areaTop = top + ph + 8;
        var rowBottom = areaTop + smallH;
        small.forEach(function(b, i) {
          BrakkaTouch.put(b, x0 + width - edge - (i + 1) * smallW - i * 8, areaTop, smallW, smallH);
        });
        smallBottom = rowBottom;
        var areaBottom = y0 + height;
        stickR = clamp(Math.min(width * 0.22, (areaBottom - rowBottom - 24) / 2), 56, 96);
        bombR = clamp(stickR * 0.75, 40, 64);
        stickX = x0 + edge + stickR;
        stickY = clamp((rowBottom + areaBottom) / 2 + 24, rowBottom + stickR + 8,
                       areaBottom - stickR - edge);
        bombX = x0 + width - edge - bombR;
        bombY = clamp(stickY + stickR * 0.3, rowBottom + bombR + 64, areaBottom - bombR - edge);
      } else {
        // Level: the controls in the room beside the picture, over its edges where there is none.
        var gutterLeft = left - x0;
        var gutterRight = x0 + width - (left + pw);
        stickR = clamp(height * 0.2, 52, 80);
        bombR = clamp(stickR * 0.8, 40, 60);
        stickX = x0 + Math.max(gutterLeft / 2, stickR + edge);
        stickY = y0 + height - stickR - edge;
        bombX = x0 + width - Math.max(gutterRight / 2, bombR + edge);
        bombY = y0 + height - bombR - edge - 8;
        // The small buttons by turns left and right: down the top of the room beside the
        // picture, or in a row from each edge below the score panel.
        var roomy = Math.min(gutterLeft, gutterRight) >= smallW + 2 * 8;
        small.forEach(function(b, i) {
          var left = i % 2 === 0;
          var k = Math.floor(i / 2);
          var side = left ? x0 + gutterLeft / 2 : x0 + width - gutterRight / 2;
          var x = roomy ? side - smallW / 2
                        : (left ? x0 + 8 + k * (smallW + 8) : x0 + width - 8 - smallW -
                                                              k * (smallW + 8));
          var y = roomy ? y0 + 8 + k * (smallH + 8) : panelBottom + 8;
          BrakkaTouch.put(b, x, y, smallW, smallH);
          smallBottom = Math.max(smallBottom, y + smallH);
        });
      }
      BrakkaTouch.put(stick, stickX - stickR, stickY - stickR, 2 * stickR, 2 * stickR);
      BrakkaTouch.put(bomb, bombX - bombR, bombY - bombR, 2 * bombR, 2 * bombR);
      var startW = 104;
      var startH = 48;
      var startTop = Math.max(bombY - bombR - 16 - startH, smallBottom + 16);
      BrakkaTouch.put(start, clamp(bombX - startW / 2, x0 + 8, x0 + width - 8 - startW), startTop,
                      startW, startH);
      return true;
    },

    // A touch anywhere shows the controls (and lays out the page for touch); a key or a pad
    // hides them until the next touch (web_input.cpp).
    onTouch: function(e) {
      if (e.type === 'pointerdown' && e.pointerType !== 'touch' && e.pointerType !== 'pen') return;
      if (!BrakkaTouch.seen || !BrakkaTouch.stick) {
        BrakkaTouch.seen = true;
        BrakkaTouch.due = true;
        BrakkaTouch.place();
      }
      BrakkaTouch.show(true);
    },
    // The controls once the first picture shows, on a page laid out for touch.
    onPictured: function() {
      BrakkaTouch.due = true;
      if (BrakkaTouch.open) BrakkaTouch.place();
    },
    // Lifting every finger lets go of everything, whatever the pointer events said.
    onTouchEnd: function(e) {
      if (e.touches && e.touches.length === 0) BrakkaTouch.releaseAll();
    },
    // In full screen a touch page asks for landscape, where the browser lets it.
    onFullScreen: function() {
      if (document.fullscreenElement && BrakkaTouch.active() && screen.orientation &&
          screen.orientation.lock) {
        screen.orientation.lock('landscape').catch(function() {});
      }
    },
    // The page's own events the controls follow, added when the page opens and removed when it
    // closes.
    pageListeners: function(add) {
      var listeners = [
        [window, 'pointerdown', BrakkaTouch.onTouch, true],
        [window, 'touchstart', BrakkaTouch.onTouch, true],
        [window, 'touchend', BrakkaTouch.onTouchEnd, true],
        [window, 'touchcancel', BrakkaTouch.onTouchEnd, true],
        [window, 'blur', BrakkaTouch.releaseAll, false],
        [document, 'fullscreenchange', BrakkaTouch.onFullScreen, false],
        [window, 'contextmenu', BrakkaTouch.onContextMenu, true],
      ];
      for (var i = 0; i < listeners.length; ++i) {
        var l = listeners[i];
        if (add) {
          l[0].addEventListener(l[1], l[2], l[3]);
        } else {
          l[0].removeEventListener(l[1], l[2], l[3]);
        }
      }
    },
    // The long-press menu never opens over the game on a touch page.
    onContextMenu: function(e) {
      if (BrakkaTouch.active()) e.preventDefault();
    },
  },

  brakka_touch_open__deps: ['$BrakkaTouch'],
  brakka_touch_open: function() {
    if (typeof document === 'undefined') return;
    BrakkaTouch.open = true;
    BrakkaPage.placeForTouch = BrakkaTouch.place;
    BrakkaTouch.pageListeners(true);
    // A phone or tablet is laid out for touch from the first frame; the controls wait for a touch.
    BrakkaTouch.place();
    BrakkaPage.afterPicture(BrakkaTouch.onPictured);
  },

  brakka_touch_close__deps: ['$BrakkaTouch'],
  brakka_touch_close: function() {
    if (!BrakkaTouch.open) return;
    BrakkaTouch.show(false);
    BrakkaTouch.open = false;
    BrakkaPage.placeForTouch = null;
    BrakkaTouch.pageListeners(false);
  },

  brakka_touch_hide__deps: ['$BrakkaTouch'],
  brakka_touch_hide: function() {
    BrakkaTouch.show(false);
  },
});
