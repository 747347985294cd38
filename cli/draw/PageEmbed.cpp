// halvane-page-embed OUTPUT.cpp SCRIPT-OUT.js STYLE.css MODULE.js...
//
// Builds the interactive page's style and script into the command: writes a
// C++ source that defines PAGE_STYLE and PAGE_SCRIPT (see draw/PageAssets.h)
// and their SHA-256 digests, which the page's Content-Security-Policy names.
// The script's modules, given in an order where each comes after the ones it
// imports, become one script: their imports of each other are dropped, the
// `export` of their declarations too, and the whole is wrapped in a function
// of its own, so that the page stays one file that runs from anywhere. The
// script is also written to SCRIPT-OUT.js, for the tests. Exits with 1 and a
// message on a module it cannot join this way.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "draw/Sha256.h"

namespace {

bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return static_cast<bool>(in) || in.eof();
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// A module's text as part of the one script: "import { ... } from './x.js';"
// lines of modules given before it dropped, "export " taken off its exported
// declarations. False with a message on any other import or export.
bool joinModule(const std::string& path, const std::string& text,
                const std::set<std::string>& joined, std::string& script, std::string& error) {
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string where = path + ":" + std::to_string(number) + ": ";
    if (startsWith(line, "import ")) {
      const std::size_t from = line.find(" from './");
      const std::size_t close = line.rfind("';");
      if (from == std::string::npos || close == std::string::npos || close + 2 != line.size() ||
          line.find('{') == std::string::npos) {
        error = where + "only \"import { ... } from './module.js';\" on one line joins the page";
        return false;
      }
      const std::string module = line.substr(from + 9, close - from - 9);
      if (joined.count(module) == 0) {
        error = where + module + " is not a module given before this one";
        return false;
      }
      continue;
    }
    if (startsWith(line, "export ")) {
      static const char* const DECLARATIONS[] = {"export function ", "export var ", "export const ",
                                                 "export let "};
      bool declaration = false;
      for (const char* d : DECLARATIONS) declaration = declaration || startsWith(line, d);
      if (!declaration) {
        error = where + "only exported declarations join the page";
        return false;
      }
      line.erase(0, 7);
    }
    script += line;
    script += '\n';
  }
  return true;
}

// Text that must not occur inside the page's <script> or <style> element.
bool endsItsElement(const std::string& text, const char* element) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower.find(std::string("</") + element) != std::string::npos ||
         lower.find("<!--") != std::string::npos;
}

// `text` as the initialiser of a char array that ends in a zero byte: a
// string literal may hold no more than 65,536 characters in portable C++,
// and the script is longer.
std::string charArray(const std::string& text) {
  std::string out = "{";
  for (std::size_t i = 0; i <= text.size(); ++i) {
    out += i % 20 == 0 ? "\n    " : " ";
    out +=
        std::to_string(i < text.size() ? static_cast<int>(static_cast<signed char>(text[i])) : 0);
    out += ',';
  }
  out += "\n}";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: halvane-page-embed OUTPUT.cpp SCRIPT-OUT.js STYLE.css MODULE.js...\n";
    return 2;
  }
  std::string style, error;
  if (!readFile(argv[3], style)) {
    std::cerr << "halvane-page-embed: cannot read " << argv[3] << '\n';
    return 1;
  }
  std::string script = "\n(function () {\n'use strict';\n";
  std::set<std::string> joined;
  for (int i = 4; i < argc; ++i) {
    std::string text;
    if (!readFile(argv[i], text)) {
      std::cerr << "halvane-page-embed: cannot read " << argv[i] << '\n';
      return 1;
    }
    script += '\n';
    if (!joinModule(argv[i], text, joined, script, error)) {
      std::cerr << "halvane-page-embed: " << error << '\n';
      return 1;
    }
    joined.insert(baseName(argv[i]));
  }
  script += "})();\n";
  if (endsItsElement(script, "script") || endsItsElement(style, "style")) {
    std::cerr << "halvane-page-embed: the script or style holds text that ends its element\n";
    return 1;
  }

  std::ostringstream out;
  out << "// Written by halvane-page-embed from cli/draw/page/ at build time.\n"
         "#include \"draw/PageAssets.h\"\n\n"
         "namespace hv {\n\n"
         "namespace {\n\n"
         "const char STYLE_TEXT[] = "
      << charArray(style) << ";\n\nconst char SCRIPT_TEXT[] = " << charArray(script)
      << ";\n\n}  // namespace\n\n"
         "const char* const PAGE_STYLE = STYLE_TEXT;\n"
         "const char* const PAGE_STYLE_DIGEST = \""
      << hv::sha256Base64(style)
      << "\";\n"
         "const char* const PAGE_SCRIPT = SCRIPT_TEXT;\n"
         "const char* const PAGE_SCRIPT_DIGEST = \""
      << hv::sha256Base64(script) << "\";\n\n}  // namespace hv\n";
  // Written only when it changed, so that a rebuild compiles nothing anew.
  const std::pair<const char*, std::string> outputs[] = {{argv[1], out.str()}, {argv[2], script}};
  for (const auto& [path, text] : outputs) {
    std::string before;
    if (readFile(path, before) && before == text) continue;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush()) {
      std::cerr << "halvane-page-embed: cannot write " << path << '\n';
      return 1;
    }
  }
  return 0;
}
