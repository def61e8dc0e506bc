// The start page of the media server: my folders open to the private area, their files to
// play or download, folders as ZIP files, and the transfer summary. Everything comes from
// this server. On this computer the browser's cookie opens it, and no address here holds
// a secret; through the relay the address's "sid" goes along with every request.
var tl = { name: "", path: "", access: "", base: "/" };
// The page's words come in the program's language from the server, which writes them as
// tlWords before this script: loading, unreadable, empty, nothingOpen, download, play,
// downloadZip, summary (%1 to %4: downloads, their speed, uploads, their speed), the
// five size units, and dateForm, am and pm for dates.

function tlAccessItem() {
    var items = window.location.search.substring(1).split("&");
    for (var i = 0; i < items.length; i++) {
        var pair = items[i].split("=");
        if (pair[0] == "sid" && pair.length > 1)
            return pair[0] + "=" + pair[1];
    }
    return "";
}

function tlUrl(command, parts, query) {
    var path = tl.base + command;
    for (var i = 0; i < parts.length; i++)
        path += "/" + encodeURIComponent(parts[i]);
    var q = [];
    if (query)
        q.push(query);
    if (tl.access)
        q.push(tl.access);
    return q.length ? path + "?" + q.join("&") : path;
}

function tlText(node, name) {
    var found = node.getElementsByTagName(name);
    return found.length && found[0].firstChild ? found[0].firstChild.nodeValue : "";
}

function tlElement(tag, text, className) {
    var e = document.createElement(tag);
    if (text)
        e.appendChild(document.createTextNode(text));
    if (className)
        e.className = className;
    return e;
}

function tlLink(text, href, onClick) {
    var a = tlElement("a", text);
    a.href = href;
    if (onClick)
        a.onclick = function () { onClick(); return false; };
    return a;
}

function tlSize(bytes) {
    var n = Number(bytes);
    var units = tlWords.units;
    var u = 0;
    while (n >= 1024 && u < units.length - 1) {
        n /= 1024;
        u++;
    }
    return (u == 0 ? n : n.toFixed(1)) + " " + units[u];
}

// A listing's date ("yyyy-MM-dd-hh-mm") in the program's form, tlWords.dateForm: Qt's
// letters for the day, month, year, hours and minutes, AP for the twelve-hour marker.
function tlDate(text) {
    var p = text.split("-");
    if (p.length != 5)
        return "";
    var y = Number(p[0]), mo = Number(p[1]), d = Number(p[2]), h = Number(p[3]), mi = Number(p[4]);
    var form = tlWords.dateForm;
    var twelve = /a/i.test(form.replace(/'[^']*'/g, ""));
    var h12 = h % 12 == 0 ? 12 : h % 12;
    var two = function (n) { return (n < 10 ? "0" : "") + n; };
    var marker = h < 12 ? tlWords.am : tlWords.pm;
    return form.replace(/'[^']*'|yyyy|yy|MM|M|dd|d|HH|H|hh|h|mm|m|AP|A|ap|a/g, function (t) {
        switch (t) {
        case "yyyy": return String(y);
        case "yy": return two(y % 100);
        case "MM": return two(mo);
        case "M": return String(mo);
        case "dd": return two(d);
        case "d": return String(d);
        case "HH": return two(h);
        case "H": return String(h);
        case "hh": return two(twelve ? h12 : h);
        case "h": return String(twelve ? h12 : h);
        case "mm": return two(mi);
        case "m": return String(mi);
        case "AP": case "A": return marker.toUpperCase();
        case "ap": case "a": return marker.toLowerCase();
        default: return t == "''" ? "'" : t.substring(1, t.length - 1);
        }
    });
}

function tlParts(path) {
    var parts = [];
    var all = path.split("/");
    for (var i = 0; i < all.length; i++)
        if (all[i])
            parts.push(all[i]);
    return parts;
}

function tlGet(url, done) {
    var request = new XMLHttpRequest();
    request.onreadystatechange = function () {
        if (request.readyState == 4)
            done(request.status == 200 ? request.responseXML : null);
    };
    request.open("GET", url, true);
    request.send(null);
}

function tlShowPath(parts) {
    var bar = document.getElementById("tl-path");
    bar.innerHTML = "";
    bar.appendChild(tlLink(tl.name, "#", function () { tlOpen([]); }));
    for (var i = 0; i < parts.length; i++) {
        bar.appendChild(document.createTextNode(" / "));
        var upTo = parts.slice(0, i + 1);
        bar.appendChild(tlLink(parts[i], "#", (function (p) { return function () { tlOpen(p); }; })(upTo)));
    }
}

function tlOpen(parts) {
    tl.path = parts.join("/");
    tlShowPath(parts);
    var list = document.getElementById("tl-list");
    list.innerHTML = "";
    list.appendChild(tlElement("p", tlWords.loading, "tl-note"));
    tlGet(tlUrl("browsedirectory", [tl.name].concat(parts)), function (xml) {
        list.innerHTML = "";
        if (!xml) {
            list.appendChild(tlElement("p", tlWords.unreadable, "tl-note"));
            return;
        }
        var items = xml.getElementsByTagName("item");
        if (!items.length) {
            list.appendChild(tlElement("p", parts.length ? tlWords.empty : tlWords.nothingOpen, "tl-note"));
            return;
        }
        var table = tlElement("table");
        for (var i = 0; i < items.length; i++)
            table.appendChild(tlRow(items[i], parts));
        list.appendChild(table);
    });
}

function tlRow(item, parts) {
    var name = tlText(item, "name");
    var type = tlText(item, "type");
    var id = tlText(item, "id");
    var row = tlElement("tr");
    var picture = tlElement("td", "", "tl-picture");
    var title = tlElement("td", "", "tl-name");
    var about = tlElement("td", "", "tl-about");
    var actions = tlElement("td", "", "tl-actions");
    var here = parts.concat([name]);
    if (type == "FILE") {
        if (tlText(item, "preview") == "1") {
            var img = document.createElement("img");
            img.src = tlUrl("getpreview", [tl.name].concat(here));
            img.alt = "";
            picture.appendChild(img);
        }
        title.appendChild(tlLink(name, tlUrl("downloadobject", [id])));
        about.appendChild(document.createTextNode(tlSize(tlText(item, "size")) + "  " + tlDate(tlText(item, "date"))));
        actions.appendChild(tlLink(tlWords.download, tlUrl("downloadobject", [id])));
        if (tlText(item, "play") == "1") {
            actions.appendChild(document.createTextNode(" "));
            actions.appendChild(tlLink(tlWords.play, tlUrl("playobject", [id])));
        }
    } else {
        picture.appendChild(tlElement("span", "\u25A0", "tl-folder"));
        title.appendChild(tlLink(name, "#", function () { tlOpen(here); }));
        if (type == "SHARING")
            about.appendChild(document.createTextNode(tlSize(tlText(item, "size"))));
        var zipParts = [tl.name].concat(parts).concat([name + ".zip"]);
        actions.appendChild(tlLink(tlWords.downloadZip, tlUrl("downloaddirectory", zipParts)));
    }
    row.appendChild(picture);
    row.appendChild(title);
    row.appendChild(about);
    row.appendChild(actions);
    return row;
}

function tlSummary() {
    tlGet(tlUrl("browsesmalltraffic", []), function (xml) {
        var line = document.getElementById("tl-summary");
        if (!xml)
            return;
        line.innerHTML = "";
        var values = [tlText(xml, "downloads"), tlText(xml, "downloadsspeed"), tlText(xml, "uploads"),
            tlText(xml, "uploadsspeed")];
        line.appendChild(document.createTextNode(tlWords.summary.replace(/%([1-4])/g, function (all, n) {
            return values[n - 1];
        })));
    });
}

function daStart(name, path, arg1, arg2) {
    tl.name = name;
    tl.access = tlAccessItem();
    var at = window.location.pathname;
    tl.base = at.charAt(at.length - 1) == "/" ? at : at + "/";
    var body = document.body;
    var head = tlElement("div", "", "tl-head");
    head.appendChild(tlElement("h1", name));
    head.appendChild(tlElement("div", "", "tl-summary"));
    head.lastChild.id = "tl-summary";
    body.appendChild(head);
    var bar = tlElement("div", "", "tl-path");
    bar.id = "tl-path";
    body.appendChild(bar);
    var list = tlElement("div", "", "tl-list");
    list.id = "tl-list";
    body.appendChild(list);
    tlOpen(tlParts(path));
    tlSummary();
    window.setInterval(tlSummary, 5000);
}
