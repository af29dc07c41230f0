// The world board's small part in the game's own script: finds the board (the address in the
// site's board.json, else a board answering at the page's own origin), shows the Board control
// when there is one, and loads the board's own script, board.js, only when the Board is first
// opened or a record waits in the page's storage to be sent. Everything else of the board is in
// board.js, which reaches the page through window.brakkaBoardHost. Written with local names
// alone, which the page's minifier shortens: this part comes with every first visit.

mergeInto(LibraryManager.library, {
  $BrakkaBoard__postset: 'BrakkaBoard.guardKeys();',
  $BrakkaBoard: {
    at: '',                           // the board's address (the folder holding api/), once found
    reserved: {right: 0, bottom: 0},  // CSS pixels of the page the open board takes
    // Keys typed into the open board are the board's, never the game's, and Escape closes the
    // board rather than the game: the game's listener is on the window's capture phase, so this
    // one, added first, runs before it.
    guardKeys: function() {
      if (typeof window === 'undefined') return;
      var guard = function(e) {
        var panel = document.getElementById('board-panel');
        if (!panel || panel.hidden) return;
        if (e.key === 'Escape') {
          if (e.type === 'keydown') window.brakkaBoardPanel.close();
        } else if (!panel.contains(e.target)) {
          return;
        }
        e.stopImmediatePropagation();
      };
      window.addEventListener('keydown', guard, true);
      window.addEventListener('keyup', guard, true);
    },
    // Called once the first picture shows: nothing of the board stands before the title.
    find: function() {
      if (location.protocol === 'file:' || !window.fetch || self.origin === 'null') return;
      // The board's own keys in localStorage (none of them a kept file): null removes one.
      var store = function(key, value) {
        try {
          var storage = window.localStorage;
          key = 'brakka-board:' + key;
          if (value === undefined) return storage.getItem(key);
          if (value === null) return storage.removeItem(key);
          storage.setItem(key, value);
        } catch (e) {
        }
      };
      var loading = null;
      var script = function() {
        return loading = loading || new Promise(function(resolve, reject) {
          var element = document.createElement('script');
          element.src = 'board.js';
          element.onload = function() { resolve(window.brakkaBoardPanel); };
          element.onerror = function() {
            loading = null;
            element.remove();
            reject();
          };
          document.head.appendChild(element);
        });
      };
      // The picture goes to the rest of the page, as after a resize.
      var replace = function() { window.dispatchEvent(new Event('resize')); };
      var show = function(at) {
        BrakkaBoard.at = at;
        window.brakkaBoardHost = {
          at: at,
          say: BrakkaPage.say,
          // The game's record file, as the game named it, and where the page keeps its files.
          keptRecord: BrakkaPage.controls.keptRecord,
          storePrefix: BrakkaPage.storePrefix,
          reserve: function(right, bottom) {
            var r = BrakkaBoard.reserved;
            if (r.right === right && r.bottom === bottom) return;
            BrakkaBoard.reserved = {right: right, bottom: bottom};
            replace();
          },
        };
        ['board', 'touch-board'].forEach(function(id) {
          var button = BrakkaPage.element(id);
          if (button) button.hidden = false;
        });
        // The Board opened or closed, by its button or the touch controls' one.
        document.addEventListener('click', function(e) {
          var button = e.target.closest && e.target.closest('#board, #touch-board');
          if (!button) return;
          button.blur();
          script().then(function(panel) { panel.toggle(); }, function() {
            BrakkaPage.say('The board cannot be reached now.');
          });
        });
        replace();
        var sendWaiting = function() {
          if (store('outbox')) script().then(function(panel) { panel.flush(); }, function() {});
        };
        sendWaiting();
        window.addEventListener('online', sendWaiting);
      };
      var found = function(at) {
        store('seen', at);
        show(at);
      };
      fetch('board.json').then(function(answer) {
        return answer.ok ? answer.json() : {};
      }).catch(function() { return {}; }).then(function(config) {
        var named = config && config.board;
        if (typeof named === 'string' && named) return found(new URL(named, location.href).href);
        var own = location.origin + '/';
        return fetch(own + 'health', {cache: 'no-store'}).then(function(answer) {
          if (answer.ok) {
            found(own);
          } else {
            store('seen', null);
          }
        }, function() {
          // Unreachable (offline): a board seen here before is shown, to say so when opened.
          var before = store('seen');
          if (before) show(before);
        });
      });
    },
  },
});
