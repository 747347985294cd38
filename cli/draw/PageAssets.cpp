/*
 * Holds the fixed HTML of the interactive page's body as two constant strings, meant to be written
 * with the page's title between them. The include is needed for more than the names: a const
 * pointer at namespace scope is local to its source file unless an extern declaration comes first,
 * so without it other files would fail to link.
 */
#include "draw/PageAssets.h"

namespace hv {

// Ends inside an open h1, so whatever follows is parsed as HTML: a title such as "a<b" has to
// arrive escaped as "a&lt;b".
const char* const PAGE_BODY_START = "<header>\n<h1>";

// Starts by closing the h1 that PAGE_BODY_START leaves open, so the two only make valid markup
// together and in that order. The key list in the dialog is plain text, so a changed key needs its
// entry changed here too.
const char* const PAGE_BODY_END =
    "</h1>\n"
    "<input id=\"search\" type=\"search\" placeholder=\"Search names\" autocomplete=\"off\" "
    "spellcheck=\"false\" aria-label=\"Search names, Enter goes to the next match\"><span "
    "id=\"found\" aria-live=\"polite\"></span>\n"
    "<label id=\"rings\" title=\"Rings shown below the centre\">Depth <input id=\"depth\" "
    "type=\"number\" min=\"1\" step=\"1\"></label>\n"
    "<button id=\"up\" type=\"button\" hidden title=\"Up one level (Esc)\">\u2191 Up</button>\n"
    "<button id=\"save-svg\" type=\"button\" title=\"Save this view as an SVG picture\">Save "
    "SVG</button>\n"
    "<button id=\"save-png\" type=\"button\" title=\"Save this view as a PNG picture\">Save "
    "PNG</button>\n"
    "<button id=\"keys\" type=\"button\" title=\"Keys (?)\" aria-haspopup=\"dialog\">?</button>\n"
    "<nav id=\"crumbs\" aria-label=\"Path from the root\"></nav>\n"
    "</header>\n"
    "<div id=\"view\">\n"
    "<main>\n"
    "<canvas id=\"chart\" tabindex=\"0\" role=\"application\" aria-roledescription=\"ring "
    "chart\"></canvas>\n"
    "<canvas id=\"marks\" aria-hidden=\"true\"></canvas>\n"
    "<div id=\"tip\" role=\"tooltip\" hidden></div>\n"
    "<div id=\"status\" class=\"offscreen\" role=\"status\" aria-live=\"polite\"></div>\n"
    "</main>\n"
    "<aside id=\"list\" aria-label=\"What the centre holds\"></aside>\n"
    "</div>\n"
    "<dialog id=\"help\" aria-labelledby=\"help-title\">\n"
    "<h2 id=\"help-title\">Keys</h2>\n"
    "<dl>\n"
    "<dt>\u2190 \u2192</dt><dd>the previous or next sector of the ring</dd>\n"
    "<dt>\u2193</dt><dd>the first sector of the next ring out</dd>\n"
    "<dt>\u2191</dt><dd>the sector it lies in; from the centre, up one level</dd>\n"
    "<dt>Enter</dt><dd>makes the sector the centre, or goes up from the centre</dd>\n"
    "<dt>Esc, Backspace</dt><dd>up one level</dd>\n"
    "<dt>/</dt><dd>search names; Enter shows each match in its folder, Esc clears</dd>\n"
    "<dt>?</dt><dd>this list</dd>\n"
    "</dl>\n"
    "<button id=\"help-close\" type=\"button\">Close</button>\n"
    "</dialog>\n";

}  // namespace hv
