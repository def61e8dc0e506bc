// The plain start address's page: it lets this browser into the private area. A browser that
// paired before goes straight in while its session lives; another asks the program, shows the
// short code the program's window shows too, and waits for the user's answer there. The
// pairing secret travels only in a header line of a POST, never in an address. The page's
// words come from the server as tpWords: title, asking, code, busy, refused, closed.
var tp = { target: "", secret: "", timer: 0 };

function tpShow(text, code) {
    var body = document.body;
    body.innerHTML = "";
    var head = document.createElement("div");
    head.className = "tl-head";
    var title = document.createElement("h1");
    title.appendChild(document.createTextNode(tpWords.title));
    head.appendChild(title);
    body.appendChild(head);
    var note = document.createElement("p");
    note.className = "tl-note";
    note.id = "tp-text";
    note.appendChild(document.createTextNode(text));
    body.appendChild(note);
    if (code) {
        var shown = document.createElement("p");
        shown.className = "tl-code";
        shown.id = "tp-code";
        shown.appendChild(document.createTextNode(code));
        body.appendChild(shown);
    }
}

function tpPost(url, secret, done) {
    var request = new XMLHttpRequest();
    request.onreadystatechange = function () {
        if (request.readyState != 4)
            return;
        var answer = null;
        if (request.status == 200) {
            try {
                answer = JSON.parse(request.responseText);
            } catch (e) {
                answer = null;
            }
        }
        done(answer);
    };
    request.open("POST", url, true);
    if (secret)
        request.setRequestHeader("X-Pairing", secret);
    request.send(null);
}

function tpSaved() {
    try {
        var path = window.localStorage.getItem("tlPrivate");
        return /^\/p\/[0-9a-f]{32}\/$/.test(path || "") ? path : "";
    } catch (e) {
        return "";
    }
}

function tpSave(path) {
    try {
        if (path)
            window.localStorage.setItem("tlPrivate", path);
        else
            window.localStorage.removeItem("tlPrivate");
    } catch (e) {
    }
}

function tpEnter(path) {
    window.location.replace(path + tp.target);
}

function tpWait() {
    tpPost("/pair/wait", tp.secret, function (answer) {
        var state = answer ? answer.state : "refused";
        if (state == "asking") {
            tp.timer = window.setTimeout(tpWait, 1000);
        } else if (state == "open" && /^\/p\/[0-9a-f]{32}\/$/.test(answer.path || "")) {
            tpSave(answer.path);
            tpEnter(answer.path);
        } else {
            tpShow(tpWords.refused, "");
        }
    });
}

function tpAsk() {
    tpShow(tpWords.asking, "");
    tpPost("/pair", "", function (answer) {
        var state = answer ? answer.state : "closed";
        if (state == "asking") {
            tp.secret = answer.secret;
            tpShow(tpWords.code, answer.code);
            tpWait();
        } else if (state == "busy") {
            tpShow(tpWords.busy, "");
        } else {
            tpShow(tpWords.closed, "");
        }
    });
}

function tpStart(target) {
    tp.target = target;
    var saved = tpSaved();
    if (!saved) {
        tpAsk();
        return;
    }
    // The session may have ended: then this browser pairs again.
    tpPost(saved + "alive", "", function (answer) {
        if (answer && answer.state == "open") {
            tpEnter(saved);
        } else {
            tpSave("");
            tpAsk();
        }
    });
}
