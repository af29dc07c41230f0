// Starts the game on the site: fetches the program and its data package, and only when every
// file has arrived whole hands them to the game; a file that is refused, cut off or from
// another build, or a browser that cannot run the program, shows a message with a button to
// try again instead of a black picture. Also registers the offline worker (sw.js), which keeps
// a copy of the whole site for the next visit. The single-file page has none of this.
'use strict';
(function() {
  var program = 'brakka-vornathrix.js';
  var wasm = 'brakka-vornathrix.wasm';
  var data = 'brakka-vornathrix.data';
  var dataLoader = 'brakka-vornathrix-data.js';
  var failed = false;
  var gameStarted = false;
  var registerAfterStart = function() {};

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

  function cutOff(name) {
    return new Error(name + ' was cut off on its way. Check the connection and try again.');
  }

  // A file's answer from the server, or a rejection that says in a player's words what went wrong.
  function fetchAnswer(name) {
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

  // A file's bytes, or a rejection that says what went wrong with it.
  function fetchWhole(name, as) {
    return fetchAnswer(name).then(function(response) {
      return response[as]().catch(function() { throw cutOff(name); });
    });
  }

  // The wasm compiled as it arrives. Should that fail, a copy of its bytes tells a file cut off
  // on its way from one that came whole and is damaged.
  function compileWasm() {
    return fetchAnswer(wasm).then(function(response) {
      var copy = response.clone();
      var streams = WebAssembly.compileStreaming &&
                    /^application\/wasm\b/.test(response.headers.get('Content-Type') || '');
      var compiling = streams ? WebAssembly.compileStreaming(response)
                              : response.arrayBuffer().then(function(b) { return WebAssembly.compile(b); });
      return compiling.catch(function() {
        return copy.arrayBuffer().then(function() {
          throw new Error(wasm + ' is damaged.');
        }, function() { throw cutOff(wasm); });
      });
    });
  }

  function loadProgram() {
    return new Promise(function(resolve, reject) {
      var script = document.createElement('script');
      script.src = program;
      script.onload = function() { resolve(); };
      script.onerror = function() {
        reject(new Error(program + ' could not be fetched. Check the connection and try again.'));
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

  function registerWorker() {
    var container = workers();
    if (!container) return;
    var servedBy = container.controller;
    if (servedBy) {
      // The build this page came from, as the worker that served it says.
      container.addEventListener('message', function(event) {
        if (event.data && event.data.version) {
          document.documentElement.setAttribute('data-build', event.data.version);
        }
      });
      servedBy.postMessage('version');
    }
    // A newer build took over while this page was still fetching its files: some of them may
    // already be the new build's, so start again with all of the new one. A game already
    // running has every file in memory and goes on; the next visit is the new build.
    container.addEventListener('controllerchange', function() {
      if (servedBy && !gameStarted && !failed) location.reload();
    });
    // A first visit's worker fetches every file once more for its copy: it is asked for only
    // once the game has drawn its first frame, so that it takes nothing from the page's start.
    registerAfterStart = function() { container.register('sw.js').catch(function() {}); };
  }

  // Resolves once it is known whether this visit goes on with the build it was served: a page
  // from the worker's copy first asks the server for a newer build, so that the first visit
  // after a new deployment already plays it. A newer build that installs takes over, and
  // controllerchange starts the page again with it; one that fails to install leaves this one.
  // With the network off the question fails at once and the kept build plays.
  function sameBuild() {
    var container = workers();
    if (!container || !container.controller) return Promise.resolve();
    return container.getRegistration().then(function(registration) {
      if (!registration) return null;
      return registration.update().then(function() {
        var newer = registration.installing || registration.waiting;
        if (!newer) return null;
        return new Promise(function(resolve) {
          if (newer.state === 'redundant') resolve();
          newer.addEventListener('statechange', function() {
            if (newer.state === 'redundant') resolve();
          });
        });
      });
    }).catch(function() {});
  }

  registerWorker();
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
  // the wasm compiled; the program, whenever its script arrives, starts through
  // instantiateWasm, which waits for the same.
  var packaged = Promise.all([fetchWhole(dataLoader, 'text'), fetchWhole(data, 'arrayBuffer')])
      .then(function(got) {
        var size = /"remote_package_size":\s*(\d+)/.exec(got[0]);
        if (!size || Number(size[1]) !== got[1].byteLength) {
          throw new Error(data + ' does not belong with ' + dataLoader +
                          ': the files on the server are from different builds.');
        }
        Module.getPreloadedPackage = function() { return got[1]; };
        return got[0];
      });
  var compiled = compileWasm();
  var ready = Promise.all([packaged, compiled, sameBuild()]).then(function(got) {
    // The data package's loader, the very text checked above.
    (0, eval)(got[0]);
    return got[1];
  });
  ready.catch(fail);
  Module.instantiateWasm = function(imports, receive) {
    ready.then(function(module) {
      return WebAssembly.instantiate(module, imports).then(function(instance) {
        gameStarted = true;
        // The game starts inside and asks for its first frame at the next refresh.
        receive(instance, module);
        requestAnimationFrame(function() { setTimeout(registerAfterStart, 0); });
      }, function() {
        throw new Error(wasm + ' does not belong with ' + program +
                        ': the files on the server are from different builds.');
      });
    }).catch(fail);
    return {};
  };
  loadProgram().catch(fail);
})();
