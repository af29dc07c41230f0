// Starts the game on the site: fetches the program and its data package, and only when every
// file has arrived whole hands them to the game, which then asks for its sounds (the title
// needs none, and no page may sound before the player's first key or touch); a file that is refused, cut off, stalled or
// from another build, or a browser that cannot run the program, shows a message with a button
// to try again instead of a black picture. Also registers the offline worker (sw.js), which
// keeps a copy of the whole site for the next visit. Nothing here needs eval, so the site runs
// under a policy that forbids it. The single-file page has none of this.
'use strict';
var Module = {canvas: document.getElementById('canvas')};
(function() {
  var program = 'brakka-vornathrix.js';
  var wasm = 'brakka-vornathrix.wasm';
  var data = 'brakka-vornathrix.data';
  var dataLoader = 'brakka-vornathrix-data.js';
  // The sound the game loads as NAME.wav is the site's sounds/NAME.ogg, compressed.
  var soundFile = function(name) { return 'sounds/' + name.replace(/\.wav$/, '') + '.ogg'; };
  var soundsOnTheWay = [];
  var failed = false;
  var gameStarted = false;
  var afterStart = function() {};  // run once the game has drawn its first frame
  // A network that hangs gives no error: files on their way that make no progress for this long
  // have stalled. A slow download that goes on is never cut; a script shows no progress, only
  // its arrival, but the scripts are small beside the data. A test that stalls a file on purpose
  // sets a shorter bound in window.brakkaTestHooks.stallMs before this runs.
  var hooks = window.brakkaTestHooks;
  var stallMs = hooks && hooks.stallMs > 0 ? hooks.stallMs : 20000;
  var onTheWay = {};
  var stallTimer = null;

  function showLoadFailure(why) {
    if (failed) return;
    failed = true;
    var box = document.createElement('div');
    box.id = 'load-failure';
    box.setAttribute('role', 'alert');
    var title = document.createElement('h1');
    title.textContent = 'Brakka Vornathrix could not start';
    var text = document.createElement('p');
    text.textContent = why;
    var again = document.createElement('button');
    again.type = 'button';
    again.textContent = 'Try again';
    again.onclick = function() { location.reload(); };
    box.appendChild(title);
    box.appendChild(text);
    box.appendChild(again);
    (document.getElementById('stage') || document.body).appendChild(box);
    again.focus();
  }

  // Some file on its way moved on: the stall is timed again from now.
  function progressed() {
    clearTimeout(stallTimer);
    if (Object.keys(onTheWay).length === 0) return;
    stallTimer = setTimeout(function() {
      showLoadFailure(Object.keys(onTheWay).join(' and ') + ' stopped arriving: the network ' +
                      'or the server hangs. Check the connection and try again.');
    }, stallMs);
  }

  function setOff(name) {
    onTheWay[name] = true;
    progressed();
  }
  function arrived(name) {
    delete onTheWay[name];
    progressed();
  }

  // The parts of a file as one buffer, put together here rather than through a Blob, whose
  // bytes would make a trip through the browser's own process and back.
  function joined(chunks) {
    if (chunks.length === 1 && chunks[0].byteOffset === 0 &&
        chunks[0].byteLength === chunks[0].buffer.byteLength) {
      return chunks[0].buffer;
    }
    var size = 0;
    chunks.forEach(function(chunk) { size += chunk.byteLength; });
    var whole = new Uint8Array(size);
    var at = 0;
    chunks.forEach(function(chunk) {
      whole.set(chunk, at);
      at += chunk.byteLength;
    });
    return whole.buffer;
  }

  // The server's answer for a file, or a rejection that says in a player's words what went
  // wrong with it.
  function fetchAnswer(name) {
    setOff(name);
    return fetch(name).then(function(response) {
      if (!response.ok) {
        throw new Error(name + ' was refused by the server (' + response.status + '). ' +
                        'Try again later.');
      }
      return response;
    }, function() {
      throw new Error(name + ' could not be fetched: the network is down or the server ' +
                      'did not answer. Check the connection and try again.');
    });
  }

  // The answer read as it comes, its bytes kept if asked for, or a rejection if it is cut off.
  function readAnswer(name, response, keep) {
    var reader = response.body.getReader();
    var chunks = [];
    var next = function() {
      return reader.read().then(function(part) {
        if (part.done) return keep ? joined(chunks) : null;
        progressed();
        if (keep) chunks.push(part.value);
        return next();
      });
    };
    return next().then(function(bytes) {
      arrived(name);
      return bytes;
    }, function() {
      throw new Error(name + ' was cut off on its way. Check the connection and try again.');
    });
  }

  function fetchWhole(name) {
    return fetchAnswer(name).then(function(response) {
      return readAnswer(name, response, true);
    });
  }

  // The program compiled as it arrives where the browser can, which also lets the browser keep
  // the compiled program for the next visit. A copy of the answer is read alongside for the
  // stall and the cut-off checks, so that a program that stops arriving says so, and only one
  // that came whole and does not compile is damaged.
  function compileProgram() {
    var damaged = function() { throw new Error(wasm + ' is damaged.'); };
    return fetchAnswer(wasm).then(function(response) {
      var type = response.headers.get('Content-Type') || '';
      if (typeof WebAssembly.compileStreaming !== 'function' ||
          !/^application\/wasm\b/i.test(type)) {
        return readAnswer(wasm, response, true).then(function(bytes) {
          return WebAssembly.compile(bytes).catch(damaged);
        });
      }
      var read = readAnswer(wasm, response.clone(), false);
      var compiling = WebAssembly.compileStreaming(response);
      compiling.catch(function() {});
      return read.then(function() { return compiling.catch(damaged); });
    });
  }

  function loadScript(name) {
    setOff(name);
    return new Promise(function(resolve, reject) {
      var script = document.createElement('script');
      script.src = name;
      script.onload = function() {
        arrived(name);
        resolve();
      };
      script.onerror = function() {
        reject(new Error(name + ' could not be fetched. Check the connection and try again.'));
      };
      document.body.appendChild(script);
    });
  }

  // The browser's offline workers for this page, or null where it has none or refuses them
  // (a page from disk, or one whose origin is "null").
  function workers() {
    try {
      return location.protocol !== 'file:' && navigator.serviceWorker ? navigator.serviceWorker
                                                                      : null;
    } catch (e) {
      return null;
    }
  }

  // A first visit's worker fetches every file once more for its copy: it is registered only
  // once the game has drawn its first frame, so that it takes nothing from the page's start.
  function registerWorker(container) {
    var noCopy = function() {
      console.warn('brakka: the offline worker did not install, so this visit keeps no copy ' +
                   'for offline play');
    };
    container.register('sw.js').then(function(registration) {
      var worker = registration.installing;
      if (!worker) return;
      worker.addEventListener('statechange', function() {
        if (worker.state === 'redundant' && !registration.active) noCopy();
      });
    }, noCopy);
  }

  // At the page's start: on a first visit, the worker to register once the game has started;
  // on a visit the worker served, the build it came from and a newer one looked for.
  function attendWorker() {
    var container = workers();
    if (!container) return;
    var servedBy = container.controller;
    if (!servedBy) {
      // Nor from the sounds, which the player hears at the first key.
      afterStart = function() {
        var stalled = new Promise(function(resolve) { setTimeout(resolve, stallMs); });
        Promise.race([Promise.all(soundsOnTheWay), stalled]).then(function() {
          registerWorker(container);
        });
      };
      return;
    }
    // The build this page came from, as the worker that served it says.
    container.addEventListener('message', function(event) {
      if (event.data && event.data.version) {
        document.documentElement.setAttribute('data-build', event.data.version);
      }
    });
    servedBy.postMessage('version');
    // A newer build took over: this page starts again with all of it while it was still
    // fetching its files (some may already be the new build's) or while the player has not yet
    // pressed a key or touched it, so that the first visit after a new deployment plays the new
    // build. A game the player has begun has every file in memory and goes on; the next visit
    // is the new build.
    var playerBegun = false;
    var begun = function() { playerBegun = true; };
    window.addEventListener('keydown', begun, true);
    window.addEventListener('pointerdown', begun, true);
    container.addEventListener('controllerchange', function() {
      if (!failed && (!gameStarted || !playerBegun)) location.reload();
    });
    // Whether the server has a newer build than the worker's copy: a newer one installs and takes
    // over. Nothing waits for the answer, so the kept build starts as fast with the network slow
    // or off.
    container.getRegistration().then(function(registration) {
      if (registration) return registration.update();
    }).catch(function() {});
  }

  attendWorker();
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    showLoadFailure('This browser cannot run the game: it has no WebAssembly.');
    return;
  }
  // The browser gives a page of the origin "null" none of the site's files.
  if (self.origin === 'null') {
    showLoadFailure(location.protocol === 'file:'
                        ? 'The site cannot start from disk: serve it from a web server, or ' +
                              'open the single-file page, brakka-vornathrix.html.'
                        : 'This page is in a frame whose sandbox lacks allow-same-origin, so ' +
                              'the browser refuses it the game\'s files.');
    return;
  }
  var fail = function(error) { showLoadFailure(error.message); };
  // Every file asked for at once. The data package's loader runs once its package is whole and
  // hands the package to the loader, which names the size it was made with; the program,
  // whenever its script arrives, starts through instantiateWasm, which waits for the same.
  var packaged = fetchWhole(data).then(function(bytes) {
    var madeFor;
    Module.getPreloadedPackage = function(name, size) {
      madeFor = size;
      return bytes;
    };
    return loadScript(dataLoader).then(function() {
      if (madeFor === undefined) {
        throw new Error(dataLoader + ' was cut off on its way. Check the connection and try ' +
                        'again.');
      }
      if (madeFor !== bytes.byteLength) {
        throw new Error(data + ' does not belong with ' + dataLoader +
                        ': the files on the server are from different builds.');
      }
    });
  });
  // A sound file's bytes, or a rejection for one refused, cut off or stalled on its way.
  function fetchSound(file) {
    var controller = typeof AbortController === 'function' ? new AbortController() : null;
    var timer = 0;
    var bringing = new Promise(function(resolve, reject) {
      var moved = function() {
        clearTimeout(timer);
        timer = setTimeout(function() {
          if (controller) controller.abort();
          reject(new Error(file + ' stopped arriving'));
        }, stallMs);
      };
      moved();
      fetch(file, controller ? {signal: controller.signal} : {}).then(function(response) {
        if (!response.ok) throw new Error(file + ' was refused by the server');
        var reader = response.body.getReader();
        var chunks = [];
        var next = function() {
          moved();
          return reader.read().then(function(part) {
            if (part.done) return joined(chunks);
            chunks.push(part.value);
            return next();
          });
        };
        return next();
      }).then(resolve, reject);
    });
    bringing.then(function() { clearTimeout(timer); }, function() { clearTimeout(timer); });
    return bringing;
  }

  // Asked for by the game as it loads; the game says a sound that fails as any file it cannot
  // load, with its own message. The first it asks for is the theme, which plays from the title
  // on: it comes alone, the link all its own, and the others after it.
  var theme = null;
  Module.bringSound = function(name) {
    var file = soundFile(name);
    var bringing = theme ? theme.then(function() { return fetchSound(file); }) : fetchSound(file);
    var settled = bringing.catch(function() {});
    if (!theme) theme = settled;
    soundsOnTheWay.push(settled);
    return bringing;
  };
  var compiled = compileProgram();
  var ready = Promise.all([compiled, packaged]).then(function(got) { return got[0]; });
  ready.catch(fail);
  Module.instantiateWasm = function(imports, receive) {
    ready.then(function(module) {
      return WebAssembly.instantiate(module, imports).then(function(instance) {
        gameStarted = true;
        clearTimeout(stallTimer);
        // The game starts inside and asks for its first frame at the next refresh.
        receive(instance, module);
        requestAnimationFrame(function() { setTimeout(afterStart, 0); });
      }, function() {
        throw new Error(wasm + ' does not belong with ' + program +
                        ': the files on the server are from different builds.');
      });
    }).catch(fail);
    return {};
  };
  loadScript(program).catch(fail);
})();
