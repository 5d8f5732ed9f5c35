// The Velmora manual's contents and search, on every page. It reads the
// index VELMORA_HANDBUCH (suchindex.js, made from the pages when the
// program is built) and needs nothing else, so it works from a file.
(function () {
  "use strict";
  var index = window.VELMORA_HANDBUCH || [];
  var here = decodeURIComponent(location.pathname.split("/").pop()) || "index.html";

  // Letters without their accents and in lower case, one for one, so that
  // a position in the folded text is the same position in the original.
  function fold(text) {
    return text.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase();
  }
  function foldKeepingLength(text) {
    var out = "";
    for (var i = 0; i < text.length; ++i) {
      var f = fold(text[i]);
      out += f.length === 1 ? f : text[i].toLowerCase();
    }
    return out;
  }
  function element(name, attributes, text) {
    var e = document.createElement(name);
    for (var key in attributes) e.setAttribute(key, attributes[key]);
    if (text) e.textContent = text;
    return e;
  }

  function pages() {
    var seen = {}, list = [];
    index.forEach(function (entry) {
      if (!seen[entry.datei]) {
        seen[entry.datei] = true;
        list.push({datei: entry.datei, titel: entry.titel.split(": ")[0]});
      }
    });
    return list;
  }

  function search(query, results) {
    results.textContent = "";
    var words = fold(query).split(/\s+/).filter(function (w) { return w.length > 0; });
    if (words.length === 0) return;
    var found = index.filter(function (entry) {
      var text = foldKeepingLength(entry.titel + " " + entry.text);
      return words.every(function (w) { return text.indexOf(w) >= 0; });
    });
    if (found.length === 0) {
      results.appendChild(element("li", {}, "Nichts gefunden."));
      return;
    }
    found.slice(0, 40).forEach(function (entry) {
      var li = element("li");
      var target = entry.datei + "?suche=" + encodeURIComponent(query) + (entry.anker ? "#" + entry.anker : "");
      li.appendChild(element("a", {href: target}, entry.titel));
      var at = foldKeepingLength(entry.text).indexOf(words[0]);
      if (at >= 0) {
        var from = Math.max(0, at - 60);
        var snippet = (from > 0 ? "… " : "") + entry.text.substr(from, 160) + " …";
        li.appendChild(element("span", {"class": "auszug"}, snippet));
      }
      results.appendChild(li);
    });
  }

  // Marks the first place on the page where the words searched for stand.
  function markFound(query) {
    var words = fold(query).split(/\s+/).filter(function (w) { return w.length > 0; });
    var main = document.querySelector("main");
    if (!main || words.length === 0) return;
    var walker = document.createTreeWalker(main, NodeFilter.SHOW_TEXT);
    var anchor = location.hash ? document.getElementById(location.hash.substr(1)) : null;
    var node;
    while ((node = walker.nextNode())) {
      if (anchor && (anchor.compareDocumentPosition(node) & Node.DOCUMENT_POSITION_PRECEDING)) continue;
      var at = foldKeepingLength(node.nodeValue).indexOf(words[0]);
      if (at < 0) continue;
      var range = document.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + words[0].length);
      var mark = document.createElement("mark");
      range.surroundContents(mark);
      mark.scrollIntoView({block: "center"});
      return;
    }
  }

  function build() {
    var nav = document.getElementById("inhalt");
    if (!nav) return;
    var form = element("form", {id: "suche", role: "search"});
    var label = element("label", {"for": "suchfeld"}, "Suche im Handbuch");
    var input = element("input", {id: "suchfeld", type: "search", autocomplete: "off"});
    var results = element("ul", {id: "treffer", "aria-live": "polite"});
    form.appendChild(label);
    form.appendChild(input);
    form.appendChild(results);
    form.addEventListener("submit", function (event) {
      event.preventDefault();
      var first = results.querySelector("a");
      if (first) location.href = first.getAttribute("href");
    });
    input.addEventListener("input", function () { search(input.value, results); });
    nav.appendChild(form);

    nav.appendChild(element("h2", {"class": "inhalt-titel"}, "Inhalt"));
    var list = element("ol");
    var all = pages();
    var position = -1;
    all.forEach(function (page, i) {
      var li = element("li");
      if (page.datei === here) {
        li.className = "hier";
        position = i;
      }
      li.appendChild(element("a", {href: page.datei}, page.titel));
      list.appendChild(li);
    });
    nav.appendChild(list);

    var main = document.querySelector("main");
    if (main && position >= 0) {
      var turn = element("nav", {"class": "blaettern", "aria-label": "Blättern"});
      turn.appendChild(position > 0 ? element("a", {href: all[position - 1].datei}, "← " + all[position - 1].titel)
                                     : element("span"));
      if (position + 1 < all.length)
        turn.appendChild(element("a", {href: all[position + 1].datei}, all[position + 1].titel + " →"));
      main.appendChild(turn);
    }

    var query = new URLSearchParams(location.search).get("suche");
    if (query) {
      input.value = query;
      search(query, results);
      markFound(query);
    }
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", build);
  else build();
})();
