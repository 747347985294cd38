#include "draw/PageAssets.h"

namespace hv {

const char* const PAGE_BODY_START = "<header>\n<h1>";

const char* const PAGE_BODY_END =
    "</h1>\n"
    "<input id=\"search\" type=\"search\" placeholder=\"Search names\" autocomplete=\"off\" "
    "spellcheck=\"false\" aria-label=\"Search names, Enter goes to the next match\"><span "
    "id=\"found\" aria-live=\"polite\"></span>\n"
    "<button id=\"up\" type=\"button\" hidden title=\"Up one level (Esc)\">\u2191 Up</button>\n"
    "<button id=\"save-svg\" type=\"button\" title=\"Save this view as an SVG picture\">Save "
    "SVG</button>\n"
    "<button id=\"save-png\" type=\"button\" title=\"Save this view as a PNG picture\">Save "
    "PNG</button>\n"
    "<nav id=\"crumbs\" aria-label=\"Path from the root\"></nav>\n"
    "</header>\n"
    "<main>\n"
    "<canvas id=\"chart\" tabindex=\"0\" role=\"application\" aria-roledescription=\"ring "
    "chart\"></canvas>\n"
    "<canvas id=\"marks\" aria-hidden=\"true\"></canvas>\n"
    "<div id=\"tip\" role=\"tooltip\" hidden></div>\n"
    "<div id=\"status\" class=\"offscreen\" role=\"status\" aria-live=\"polite\"></div>\n"
    "</main>\n";

}  // namespace hv
