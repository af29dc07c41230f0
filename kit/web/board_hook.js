// The world board's small part in the game's own script: finds the board (the address in the
// site's board.json, else a board answering at the page's own origin), shows the Board control
// when there is one, and loads the board's own script, board.js, only when the Board is first
// opened or a record waits in the page's storage to be sent. Everything else of the board is in
// board.js, which reaches the page through window.brakkaBoardHost.

mergeInto(LibraryManager.library, {
  $BrakkaBoard__postset: 'BrakkaBoard.guardKeys();',
  $BrakkaBoard: {
    at: '',                            // the board's address (the folder holding api/), once found
    reserved: {right: 0, bottom: 0},   // CSS pixels of the page the open board takes
    prefix: 'brakka-board:',           // its keys in localStorage, none of them a kept file
    loading: null,                     // board.js on its way or loaded
    kept: function(key) {
      try {
        return window.localStorage.getItem(BrakkaBoard.prefix + key);
      } catch (e) {
        return null;
      }
    },
    keep: function(key, value) {
      try {
        if (value === null) {
          window.localStorage.removeItem(BrakkaBoard.prefix + key);
        } else {
          window.localStorage.setItem(BrakkaBoard.prefix + key, value);
        }
      } catch (e) {
      }
    },
    // Keys typed into the open board are the board's, never the game's: its listener is on the
    // window's capture phase, so this one, added first, runs before it.
    guardKeys: function() {
      if (typeof window === 'undefined') return;
      var guard = function(e) {
        var panel = document.getElementById('board-panel');
        if (!panel || !panel.contains(e.target)) return;
        e.stopImmediatePropagation();
        if (e.type === 'keydown' && e.key === 'Escape' && window.brakkaBoardPanel) {
          window.brakkaBoardPanel.close();
        }
      };
      window.addEventListener('keydown', guard, true);
      window.addEventListener('keyup', guard, true);
    },
    // Called once the first picture shows: nothing of the board stands before the title.
    find: function() {
      if (location.protocol === 'file:' || !window.fetch || self.origin === 'null') return;
      var found = function(at) {
        BrakkaBoard.at = at;
        BrakkaBoard.keep('seen', at);
        BrakkaBoard.show();
      };
      fetch('board.json').then(function(answer) {
        return answer.ok ? answer.json() : {};
      }).catch(function() { return {}; }).then(function(config) {
        if (config && typeof config.board === 'string' && config.board) {
          found(new URL(config.board, location.href).href);
          return;
        }
        var own = location.origin + '/';
        return fetch(own + 'health', {cache: 'no-store'}).then(function(answer) {
          if (answer.ok) {
            found(own);
          } else {
            BrakkaBoard.keep('seen', null);
          }
        }, function() {
          // Unreachable (offline): a board seen here before is shown, to say so when opened.
          var before = BrakkaBoard.kept('seen');
          if (before) {
            BrakkaBoard.at = before;
            BrakkaBoard.show();
          }
        });
      });
    },
    show: function() {
      window.brakkaBoardHost = {
        at: BrakkaBoard.at,
        reserve: BrakkaBoard.reserve,
        say: BrakkaPage.say,
      };
      ['board', 'touch-board'].forEach(function(id) {
        var button = BrakkaPage.element(id);
        if (button) {
          button.hidden = false;
          BrakkaBoard.control(button);
        }
      });
      BrakkaBoard.replace();
      var sendWaiting = function() {
        if (BrakkaBoard.kept('outbox')) {
          BrakkaBoard.script().then(function(panel) { panel.flush(); }, function() {});
        }
      };
      sendWaiting();
      window.addEventListener('online', sendWaiting);
    },
    // A control of the page: the board opened, or closed when open.
    control: function(button) {
      button.onclick = function() {
        button.blur();
        BrakkaBoard.script().then(function(panel) { panel.toggle(); }, function() {
          BrakkaPage.say('The board cannot be reached now.');
        });
      };
    },
    script: function() {
      if (!BrakkaBoard.loading) {
        BrakkaBoard.loading = new Promise(function(resolve, reject) {
          var script = document.createElement('script');
          script.src = 'board.js';
          script.onload = function() { resolve(window.brakkaBoardPanel); };
          script.onerror = function() {
            BrakkaBoard.loading = null;
            script.remove();
            reject();
          };
          document.head.appendChild(script);
        });
      }
      return BrakkaBoard.loading;
    },
    // The picture goes to the rest of the page, as after a resize.
    reserve: function(right, bottom) {
      var r = BrakkaBoard.reserved;
      if (r.right === right && r.bottom === bottom) return;
      BrakkaBoard.reserved = {right: right, bottom: bottom};
      BrakkaBoard.replace();
    },
    replace: function() {
      window.dispatchEvent(new Event('resize'));
    },
  },
});
