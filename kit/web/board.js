// The world board on the page, loaded when the Board is first opened (or when a record waits to
// be sent): the board beside or below the picture, 100 entries a page, best first, each with a
// Watch that plays it in the game; the kept record sent with the player's name; a record file
// dropped or chosen sent the same way. A record sent while the board cannot be reached waits
// in the page's storage and goes when it is back: on the next load, or when the page comes back
// online. Everything a server or a player wrote is set as text, never as markup.
'use strict';
(function() {
  var host = window.brakkaBoardHost;
  var api = host.at + 'api/';
  var prefix = 'brakka-board:';
  var pageSize = 100;
  // The same rule as the board's: what an arcade cabinet takes.
  var nameRule = /^[A-Za-z0-9 ._-]{1,12}$/;
  var keptRecordKey = host.keptRecord ? host.storePrefix + host.keptRecord : '';

  function stored(key) {
    try {
      return window.localStorage.getItem(key);
    } catch (e) {
      return null;
    }
  }
  function store(key, value) {
    try {
      window.localStorage.setItem(key, value);
      return true;
    } catch (e) {
      return false;
    }
  }
  function storedList(key) {
    try {
      var list = JSON.parse(stored(prefix + key) || '[]');
      return Array.isArray(list) ? list : [];
    } catch (e) {
      return [];
    }
  }
  function storeList(key, list) {
    if (list.length === 0) {
      try {
        window.localStorage.removeItem(prefix + key);
      } catch (e) {
      }
      return true;
    }
    return store(prefix + key, JSON.stringify(list));
  }

  // Records travel and wait as hex, as the page keeps its files.
  function hexOf(bytes) {
    var hex = '';
    for (var i = 0; i < bytes.length; ++i) hex += (bytes[i] | 0x100).toString(16).slice(1);
    return hex;
  }
  function bytesOf(hex) {
    var bytes = new Uint8Array(hex.length >> 1);
    for (var i = 0; i < bytes.length; ++i) bytes[i] = parseInt(hex.substr(2 * i, 2), 16);
    return bytes;
  }
  // Which record a sent entry was, without keeping its bytes twice.
  function digest(hex) {
    var h = 0x811c9dc5;
    for (var i = 0; i < hex.length; ++i) h = Math.imul(h ^ hex.charCodeAt(i), 0x01000193) >>> 0;
    return hex.length + ':' + h.toString(16);
  }

  // What this page sent and the board holds: {digest, id, token, rank}; the tokens let the
  // player withdraw them.
  function sentList() {
    return storedList('sent');
  }
  function sentEntry(hex) {
    var d = digest(hex);
    return sentList().filter(function(s) { return s.digest === d; })[0] || null;
  }
  function waiting(hex) {
    return storedList('outbox').some(function(w) { return w.hex === hex; });
  }

  // ---- Sending ----

  var flushing = null;

  // Every waiting record in turn, until the board cannot be reached; resolves to the last answer
  // in words.
  function flush() {
    if (flushing) return flushing;
    flushing = sendNext(null).then(function(said) {
      flushing = null;
      return said;
    });
    return flushing;
  }

  function sendNext(said) {
    var outbox = storedList('outbox');
    if (outbox.length === 0) return Promise.resolve(said);
    var record = outbox[0];
    var done = function(words) {
      storeList('outbox', storedList('outbox').filter(function(w) { return w.hex !== record.hex; }));
      show(words);
      return sendNext(words);
    };
    return fetch(api + 'records?name=' + encodeURIComponent(record.name), {
      method: 'POST',
      headers: {'Content-Type': 'application/octet-stream'},
      body: bytesOf(record.hex),
    }).then(function(answer) {
      return answer.json().catch(function() { return {}; }).then(function(body) {
        return {status: answer.status, body: body || {}};
      });
    }).then(function(got) {
      var body = got.body;
      if (got.status === 201) {
        var sent = sentList();
        sent.push({digest: digest(record.hex), id: body.id, token: body.token, rank: body.rank});
        storeList('sent', sent);
        refresh();
        return done('On the board at rank ' + body.rank + ' with ' + body.score + ' points.');
      }
      if (got.status === 409) {
        // Sent before, its answer lost on the way: it is there.
        var known = sentList();
        known.push({digest: digest(record.hex), id: body.id});
        storeList('sent', known);
        return done(body.error || 'Already on the board.');
      }
      var why = typeof body.error === 'string' && body.error
                    ? body.error
                    : 'The board refused the record (' + got.status + ').';
      if (got.status === 429 || got.status >= 500) {
        // The board is busy: the record waits for the next try.
        var busy = why + ' The record waits and is sent later.';
        show(busy);
        return busy;
      }
      return done(why);
    }, function() {
      var away = 'The board cannot be reached now: the record waits and is sent when it is back.';
      show(away);
      return away;
    });
  }

  // A record to send: waits in the page's storage until the board has answered for it.
  function send(hex, name) {
    if (!nameRule.test(name)) {
      show('Refused: a name is 1 to 12 letters, digits, spaces, - _ or .');
      return Promise.resolve();
    }
    store(prefix + 'name', name);
    var outbox = storedList('outbox').filter(function(w) { return w.hex !== hex; });
    outbox.push({hex: hex, name: name});
    if (!storeList('outbox', outbox)) {
      show('The page\'s storage is full: the record was not sent.');
      return Promise.resolve();
    }
    show('Sending...');
    return flush().then(offerKept);
  }

  // ---- The panel ----

  var panel = null;
  var status = null;
  var offer = null;
  var rows = null;
  var pageLine = null;
  var previous = null;
  var next = null;
  var nameField = null;
  var offset = 0;
  var isOpen = false;

  function make(tag, className, text) {
    var element = document.createElement(tag);
    if (className) element.className = className;
    if (text !== undefined) element.textContent = text;
    return element;
  }
  function button(text, onclick) {
    var b = make('button', null, text);
    b.type = 'button';
    b.onclick = onclick;
    return b;
  }

  // What the board answered, in the panel, or on the page's status line while it is closed.
  function show(text) {
    if (status && isOpen) {
      status.textContent = text;
    } else {
      host.say(text);
    }
  }

  var style = [
    '#board-panel{position:fixed;box-sizing:border-box;z-index:10;display:flex;',
    'flex-direction:column;background:#181820;color:#ddd;font:14px sans-serif;',
    'border-left:1px solid #555;padding:8px 10px;overflow:hidden}',
    '#board-panel.board-below{border-left:0;border-top:1px solid #555}',
    '#board-panel h1{font-size:17px;margin:0;flex:1}',
    '#board-panel .board-head{display:flex;align-items:center;gap:8px;margin-bottom:6px}',
    '#board-panel button{font:14px sans-serif;color:#eee;background:#333;border:1px solid #888;',
    'border-radius:4px;padding:4px 10px;cursor:pointer;min-height:32px}',
    '#board-panel.board-touch button{min-height:44px;min-width:44px}',
    '#board-panel button:disabled{opacity:0.4;cursor:default}',
    '#board-panel .board-status{margin:0 0 6px;min-height:1.2em;color:#fc8}',
    '#board-panel .board-send{margin:0 0 6px;display:flex;flex-wrap:wrap;gap:6px;align-items:center}',
    '#board-panel .board-send[hidden]{display:none}',
    '#board-panel input[type=text]{font:15px sans-serif;width:9em;padding:4px}',
    '#board-panel .board-file{margin:0 0 6px;color:#aaa;font-size:13px}',
    '#board-panel .board-file.dropping{color:#fff;outline:2px dashed #fc8}',
    '#board-panel .board-list{flex:1;overflow:auto;touch-action:pan-y;-webkit-overflow-scrolling:touch}',
    '#board-panel table{border-collapse:collapse;width:100%}',
    '#board-panel th{text-align:left;font-weight:normal;color:#999;position:sticky;top:0;',
    'background:#181820}',
    '#board-panel td,#board-panel th{padding:2px 3px}',
    '#board-panel td button{padding:2px 8px}',
    '#board-panel td.board-name{white-space:pre;max-width:9em;overflow:hidden;text-overflow:ellipsis}',
    '#board-panel tr.board-own td{color:#fd6}',
    '#board-panel .board-pages{display:flex;gap:8px;align-items:center;margin-top:6px}',
    '#board-panel .board-pages span{flex:1;text-align:center;color:#aaa}',
  ].join('');

  function build() {
    var sheet = make('style');
    sheet.textContent = style;
    document.head.appendChild(sheet);
    panel = make('div');
    panel.id = 'board-panel';
    panel.setAttribute('role', 'dialog');
    panel.setAttribute('aria-label', 'World board');
    panel.hidden = true;

    var head = make('div', 'board-head');
    head.appendChild(make('h1', null, 'World board'));
    head.appendChild(button('Close', close));
    panel.appendChild(head);

    status = make('p', 'board-status');
    status.setAttribute('role', 'status');
    panel.appendChild(status);

    offer = make('form', 'board-send');
    offer.hidden = true;
    offer.appendChild(make('span', 'board-offer', 'Your kept record is not on the board.'));
    var label = make('label', null, 'Name ');
    nameField = make('input');
    nameField.type = 'text';
    nameField.name = 'name';
    nameField.maxLength = 12;
    nameField.autocomplete = 'nickname';
    nameField.value = stored(prefix + 'name') || '';
    label.appendChild(nameField);
    offer.appendChild(label);
    var sendButton = make('button', null, 'Send');
    sendButton.type = 'submit';
    offer.appendChild(sendButton);
    offer.onsubmit = function(e) {
      e.preventDefault();
      var hex = dropped || stored(keptRecordKey);
      dropped = null;
      if (hex) send(hex, nameField.value);
    };
    panel.appendChild(offer);

    // A record file from the desktop: dropped on the board, or chosen.
    var file = make('div', 'board-file',
                    'Drop a record (' + (host.keptRecord || 'a record file') + ') here, or ');
    var choose = make('input');
    choose.type = 'file';
    choose.accept = '.rep';
    choose.setAttribute('aria-label', 'Choose a record file to send');
    choose.onchange = function() {
      if (choose.files && choose.files[0]) sendFile(choose.files[0]);
      choose.value = '';
    };
    file.appendChild(choose);
    panel.appendChild(file);
    // Anywhere on the page: a file dropped on the picture is a record to send, not a page to
    // open in its place.
    window.addEventListener('dragover', function(e) {
      e.preventDefault();
      file.classList.add('dropping');
    });
    window.addEventListener('dragleave', function() { file.classList.remove('dropping'); });
    window.addEventListener('drop', function(e) {
      e.preventDefault();
      file.classList.remove('dropping');
      var files = e.dataTransfer && e.dataTransfer.files;
      if (!files || !files[0]) return;
      if (!isOpen) open();
      sendFile(files[0]);
    });

    var list = make('div', 'board-list');
    var table = make('table');
    var headRow = make('tr');
    ['Rank', 'Name', 'Score', 'Length', 'Played on', ''].forEach(function(h) {
      headRow.appendChild(make('th', null, h));
    });
    var thead = make('thead');
    thead.appendChild(headRow);
    table.appendChild(thead);
    rows = make('tbody');
    table.appendChild(rows);
    list.appendChild(table);
    panel.appendChild(list);

    var pages = make('div', 'board-pages');
    previous = button('Previous', function() { turn(-pageSize); });
    next = button('Next', function() { turn(pageSize); });
    pageLine = make('span');
    pages.appendChild(previous);
    pages.appendChild(pageLine);
    pages.appendChild(next);
    panel.appendChild(pages);

    (document.getElementById('stage') || document.body).appendChild(panel);
    window.addEventListener('resize', place);
  }

  // A record file dropped or chosen: sent at once under the name in the field, or, with no name
  // there yet, when the name is given.
  var dropped = null;
  function sendFile(file) {
    if (file.size > 1 << 20) {
      show(file.name + ' is too large to be a record.');
      return;
    }
    var reader = new FileReader();
    reader.onload = function() {
      var hex = hexOf(new Uint8Array(reader.result));
      if (!nameRule.test(nameField.value)) {
        dropped = hex;
        offer.hidden = false;
        offer.firstChild.textContent = file.name + ' is sent with a name:';
        show('Write a name (1 to 12 letters, digits, spaces, - _ or .) and press Send.');
        nameField.focus();
        return;
      }
      send(hex, nameField.value);
    };
    reader.onerror = function() { show(file.name + ' could not be read.'); };
    reader.readAsArrayBuffer(file);
  }

  // The open board is read, not played: on a touch screen the game's controls leave the picture
  // while it is open (index.html's board-open rule), and come back with it closed.
  function stageShowsBoard(shown) {
    var stage = document.getElementById('stage');
    if (stage) stage.classList.toggle('board-open', shown);
  }

  // Beside the picture where the page is wider than tall, below it where taller; the picture
  // keeps the rest, at its smallest whole scale on a desktop.
  function place() {
    if (!isOpen) return;
    var w = window.innerWidth;
    var h = window.innerHeight;
    var ratio = window.devicePixelRatio || 1;
    var stage = document.getElementById('stage');
    var touch = !!(stage && stage.classList.contains('touch-layout'));
    panel.classList.toggle('board-touch', touch);
    var right = 0;
    var bottom = 0;
    if (touch) {
      if (w >= h) {
        right = Math.round(Math.max(w * 0.5, Math.min(w, 320)));
      } else {
        bottom = Math.round(h - w * 400 / 640);
      }
    } else {
      var pictureW = 640 / ratio;
      var pictureH = 400 / ratio;
      if (w - pictureW >= 320) {
        right = Math.min(520, w - pictureW);
      } else if (h - pictureH >= 220) {
        bottom = h - pictureH;
      } else {
        right = Math.min(w, 320);  // too small a window for both: the board over the picture
      }
    }
    panel.classList.toggle('board-below', bottom > 0);
    var s = panel.style;
    s.left = right > 0 ? (w - right) + 'px' : '0';
    s.top = bottom > 0 ? (h - bottom) + 'px' : '0';
    s.right = '0';
    s.bottom = '0';
    host.reserve(right, bottom);
  }

  function open() {
    if (!panel) build();
    isOpen = true;
    panel.hidden = false;
    stageShowsBoard(true);
    place();
    offset = 0;
    offerKept();
    refresh();
    flush();
  }
  function close() {
    if (!panel || !isOpen) return;
    isOpen = false;
    panel.hidden = true;
    stageShowsBoard(false);
    host.reserve(0, 0);
    if (document.activeElement && panel.contains(document.activeElement)) {
      document.activeElement.blur();
    }
  }

  // The kept record offered while the board does not hold it (as far as this page knows).
  function offerKept() {
    if (!offer) return;
    var hex = stored(keptRecordKey);
    var wanted = !!hex && !sentEntry(hex);
    offer.hidden = !wanted;
    if (wanted && waiting(hex)) {
      offer.firstChild.textContent = 'Your kept record waits to be sent.';
    } else {
      offer.firstChild.textContent = 'Your kept record is not on the board.';
    }
  }

  function turn(by) {
    offset = Math.max(0, offset + by);
    refresh();
  }

  // A round's length as minutes and seconds, at 60 frames a second.
  function length(frames) {
    var seconds = Math.floor(frames / 60);
    return Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0');
  }

  var asked = 0;
  function refresh() {
    if (!panel || !isOpen) return;
    var ask = ++asked;
    fetch(api + 'board?limit=' + pageSize + '&offset=' + offset).then(function(answer) {
      if (!answer.ok) throw new Error('status');
      return answer.json();
    }).then(function(board) {
      if (ask !== asked) return;
      fill(board && Array.isArray(board.entries) ? board.entries : []);
    }, function() {
      if (ask !== asked) return;
      while (rows.firstChild) rows.removeChild(rows.firstChild);
      pageLine.textContent = '';
      previous.disabled = offset === 0;
      next.disabled = true;
      show('The board cannot be reached now.');
    });
  }

  function fill(entries) {
    while (rows.firstChild) rows.removeChild(rows.firstChild);
    var own = {};
    sentList().forEach(function(s) {
      if (s.id !== undefined) own[s.id] = true;
    });
    entries.forEach(function(entry) {
      var row = make('tr');
      if (own[entry.id]) {
        row.className = 'board-own';
        row.title = 'Sent from this page';
      }
      row.appendChild(make('td', null, String(entry.rank) + (own[entry.id] ? ' \u2605' : '')));
      row.appendChild(make('td', 'board-name', String(entry.name)));
      row.appendChild(make('td', null, String(entry.score)));
      row.appendChild(make('td', null, length(Number(entry.frames) || 0)));
      row.appendChild(make('td', null, String(entry.playedOn)));
      var cell = make('td');
      cell.appendChild(button('Watch', function() { watch(entry.id); }));
      row.appendChild(cell);
      row.dataset.id = String(entry.id);
      rows.appendChild(row);
    });
    if (entries.length === 0 && offset === 0) {
      var empty = make('tr');
      var cell = make('td', null, 'No records on the board yet.');
      cell.colSpan = 6;
      empty.appendChild(cell);
      rows.appendChild(empty);
    }
    pageLine.textContent = entries.length ? (offset + 1) + '-' + (offset + entries.length) : '';
    previous.disabled = offset === 0;
    next.disabled = entries.length < pageSize;
  }

  // The entry's record, watched as a shared link is: the page starts again with it, and the game
  // plays it from the title (P pause, 1/2/4 speed, Escape back to the title).
  function watch(id) {
    show('Fetching the record...');
    fetch(api + 'records/' + encodeURIComponent(id)).then(function(answer) {
      if (!answer.ok) throw new Error('status');
      return answer.arrayBuffer();
    }).then(function(buffer) {
      var bytes = new Uint8Array(buffer);
      var text = '';
      for (var i = 0; i < bytes.length; ++i) text += String.fromCharCode(bytes[i]);
      var link = btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
      history.replaceState(null, '', location.href.split('#')[0] + '#replay=' + link);
      location.reload();
    }, function() {
      show('That record cannot be fetched now.');
    });
  }

  window.brakkaBoardPanel = {
    open: open,
    close: close,
    toggle: function() {
      if (isOpen) {
        close();
      } else {
        open();
      }
    },
    flush: flush,
    send: send,
  };
})();
