/*
 * Turns the command line into a filled HostOptions, or into a printed help text, version or
 * one-line usage error. parseHostOptions registers each option with CLI11, bound either to a field
 * or to a callback that sets several fields across the stage groups. Validators built by the small
 * helpers refuse bad values while CLI11 parses, before a callback sees them. What needs the whole
 * command line, such as the output format, the delimiter and the JSON fields, is settled after the
 * parse. Errors from both steps end in printUsageError, so they read alike.
 */
#include "command/HostOptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>

#include "command/Messages.h"
#include "command/Version.h"

namespace hv {

namespace {

// Looked up with at() by the --sort callback, which throws std::out_of_range on a word missing
// here. That is no CLI::ParseError, so the handlers after the parse would not catch it: a word
// added to the check of --sort must be added here too, in lower case.
const std::map<std::string, ChildOrder> ORDER_WORDS = {{"input", ChildOrder::Input},
                                                       {"size", ChildOrder::Size},
                                                       {"name", ChildOrder::Name},
                                                       {"change", ChildOrder::Change}};

std::string lowered(std::string word) {
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // bytes of non-ASCII text can be where char is signed. The word is a copy, so the caller's text
  // keeps its case for messages.
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return word;
}

/// Standard output by another name: written as SVG without -T, as "-" is.
bool namesStandardOutput(const std::string& path) {
  // Compares the spelling only; nothing is looked up on disk, so a link that leads to one of these
  // names is treated as an ordinary file and needs a known extension or -T.
  return path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

/// A bound as people write it: 1000000, not 1e+06.
std::string boundText(double bound) {
  // Below 1e15 a whole double is exact and fits a long long, so the cast loses nothing. The bound
  // 100000 prints as "100000", while 0.5 differs from its floor and takes the CLI11 conversion
  // below.
  if (bound == std::floor(bound) && std::fabs(bound) < 1e15)
    return std::to_string(static_cast<long long>(bound));
  return CLI::detail::to_string(bound);
}

/// A value as the usage error shows it: quoted when it is empty.
std::string shownValue(const std::string& text) {
  return text.empty() ? "\"\"" : text;
}

// Every value an option refuses is said the same way, on one line:
// "--OPTION: VALUE is not WHAT IT TAKES" (CLI11 puts the option's name first).

/// A finite number within [low, high] (above low when `lowOpen`).
CLI::Validator finiteWithin(double low, double high, bool lowOpen) {
  // The bounds are captured by value because the validator is kept by the option and runs long
  // after this call has returned. A non-empty result is the refusal; an empty one accepts. The
  // empty second argument is the description, so the help shows no range of its own.
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        double value;
        // The conversion comes first: value is not initialised, and the short circuit keeps it
        // from being read when the text is no number. The finite check then refuses inf and nan.
        // With low 0 and lowOpen, as for --ring-width, "0" gives "0 is not a number above 0 up to
        // 1000000"; --ring-gap has the same bounds without lowOpen and takes 0.
        if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value) ||
            (lowOpen ? !(value > low) : !(value >= low)) || !(value <= high)) {
          return shownValue(text) + " is not a number " + (lowOpen ? "above " : "from ") +
                 boundText(low) + (lowOpen ? " up to " : " to ") + boundText(high);
        }
        return "";
      },
      "");
}

/// A whole number within [low, high], written in decimal digits.
CLI::Validator wholeWithin(std::uint64_t low, std::uint64_t high) {
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        std::uint64_t value = 0;
        // Nineteen digits are at most 9999999999999999999, which is below the 64-bit limit of
        // 18446744073709551615, so std::stoull cannot throw below. Leading zeros count towards the
        // nineteen. Signs, spaces and points fail the digit loop, so "-1" and "1.5" are refused
        // rather than wrapped or cut.
        bool ok = !text.empty() && text.size() <= 19;
        for (char c : text) ok = ok && c >= '0' && c <= '9';
        if (ok) value = std::stoull(text);
        if (!ok || value < low || value > high) {
          // "Of 0 or more" unless the number is over a bound people meet.
          const bool open = high == UINT32_MAX && !(ok && value > high);
          // For --max-depth, "-1" gives "-1 is not a whole number of 0 or more", as the upper
          // bound would only distract. "5000000000" is a valid number over the bound, so it gives
          // "from 0 to 4294967295". A bound other than UINT32_MAX, such as the 1024 of --jobs, is
          // shown in both cases.
          return shownValue(text) + " is not a whole number " +
                 (open ? "of " + std::to_string(low) + " or more"
                       : "from " + std::to_string(low) + " to " + std::to_string(high));
        }
        return "";
      },
      "");
}

/// One of `words`, in any case; the help lists them.
CLI::Validator oneOf(const std::vector<std::string>& words) {
  // The words are copied into the lambda, since callers pass temporary lists. They must be given
  // in lower case: only the user's text is lowered before the comparison. The text itself is left
  // unchanged, which is why callbacks receive it as typed.
  return CLI::Validator(
      [words](std::string& text) -> std::string {
        const std::string lower = lowered(text);
        for (const std::string& word : words)
          if (lower == word) return "";
        std::string list;
        for (const std::string& word : words) list += (list.empty() ? "" : ", ") + word;
        return shownValue(text) + " is not one of " + list;
      },
      "{" + CLI::detail::join(words, ",") + "}");
}

/// Text that is not empty.
CLI::Validator someText(const std::string& what) {
  return CLI::Validator(
      [what](std::string& text) -> std::string {
        // The parameter finishes the sentence that begins with the shown value, so it has to read
        // well after "is not".
        return text.empty() ? shownValue(text) + " is not " + what : "";
      },
      "");
}

/// CLI11's own errors (a missing value, an argument too many) in the words
/// of the command's other usage errors: lower case, the option first.
std::string usageLine(const CLI::ParseError& error, const CLI::App& app) {
  // The cases run from the most specific to the general one, each working on CLI11's message text.
  // A message whose form is not recognised falls through and is printed nearly as CLI11 wrote it,
  // so a change of wording there costs style, not the error itself.
  std::string line = error.what();
  const auto startsWith = [&](const char* prefix) { return line.rfind(prefix, 0) == 0; };
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos && startsWith("-")) return line.substr(0, colon) + ": no value";
  }
  // Positional arguments beyond INPUT end up here, as do unknown options. With a and b left over
  // the line is "unexpected arguments: a b"; with one it uses the singular.
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    // In the order given (CLI11's own line has them backwards).
    const std::vector<std::string> extras = app.remaining(false);
    if (!extras.empty())
      return "unexpected argument" + std::string(extras.size() > 1 ? "s" : "") + ": " +
             CLI::detail::join(extras, " ");
  }
  if (startsWith("Could not convert: ")) {
    // "Could not convert: --depth = abc" loses its prefix, is split at " = " and becomes "--depth:
    // abc is not a value it takes". The 3 skips the separator. An empty value is shown as a pair
    // of quotes.
    line.erase(0, std::string("Could not convert: ").size());
    const std::size_t equals = line.find(" = ");
    if (equals != std::string::npos)
      return line.substr(0, equals) + ": " + shownValue(line.substr(equals + 3)) +
             " is not a value it takes";
  }
  // Lowers a leading capital unless a second one follows, so an ordinary sentence starts in lower
  // case while a name such as INPUT keeps its spelling.
  if (!line.empty() && line[0] >= 'A' && line[0] <= 'Z' &&
      !(line.size() > 1 && line[1] >= 'A' && line[1] <= 'Z'))
    line[0] = static_cast<char>(line[0] - 'A' + 'a');
  return line;
}

/// A usage error of the parser's own: its line, then the hint.
void printUsageError(std::ostream& err, const std::string& line) {
  printMessage(err, line);
  err << "Run with --help for more information.\n";
}

}  // namespace

// Callbacks run inside app.parse and capture locals and the groups by reference, so each variable
// they write must be declared in this function and outlive the parse. On ExitUsage the options may
// be partly filled and are not meant to be used; runReported returns without reading them.
ParseOutcome parseHostOptions(int argc, const char* const* argv, HostOptions& options,
                              std::ostream& out, std::ostream& err) {
  InputOptions& input = options.input;
  ReadOptions& read = options.input.read;
  ShapeRequest& shaping = options.shaping;
  LayoutSettings& layout = options.layout;
  PictureOptions& picture = options.picture;
  SceneOptions& look = options.picture.look;
  CLI::App app(
      "Lays a hierarchy out as rings of sectors around its root and writes it as a "
      "picture or as data.\nINPUT is a JSON, CSV, TSV or Newick file, a path list (du, find), "
      "Krona's text form or a disk-usage export (ncdu, gdu), '-' for standard input, or a "
      "folder (its disk usage).",
      "halvane");
  app.set_version_flag("--version", std::string("halvane ") + HALVANE_VERSION);
  app.footer(
      "Examples:\n"
      "  halvane project.json -o project.svg\n"
      "  halvane ~/src -o src.html --group-below 0.5\n"
      "  halvane tree.nwk -T json > tree.json\n"
      "  du -a ~/src | halvane - -o src.svg\n\n"
      "Exit status: 0 on success, 1 on bad input or a failed run, 2 on bad usage.");

  // Words checked by oneOf reach their callbacks as written: each lowers them.
  std::optional<OutputFormat> namedFormat;  // -T; else told from -o after parsing
  app.add_option("INPUT", input.path, "The tree to lay out ('-' for standard input)");
  app.add_option_function<std::string>(
         "--compare",
         [&](const std::string& old) {
           // A set path is what makes runStages read a second tree. It does so with a copy of
           // these input options, changing only the path and dropping the colour column, so
           // options such as --weight or --id apply to OLD as well.
           input.comparePath = old;
           shaping.countItems = true;
           look.legend = true;  // the colours of change need their key
         },
         "Compare INPUT with OLD, an earlier state of the same tree in any format read: "
         "nodes match by their path of names; the outputs show the change")
      ->type_name("OLD");
  app.add_option("-o,--output", options.output.path, "Where to write ('-' for standard output)")
      ->type_name("OUT");
  app.add_option_function<std::string>(
         "-T,--format",
         [&](const std::string& word) {
           // outputFormatOfName expects a file name, hence the dot: "png" is passed as ".png". Its
           // result is not tested because the check below has already limited the word. The format
           // goes to namedFormat rather than into options, so that -T wins over the extension
           // wherever it stands on the command line.
           OutputFormat format = OutputFormat::Svg;
           outputFormatOfName("." + word, format);
           namedFormat = format;
         },
         "Output format (default: from OUT's extension, svg on standard output)")
      ->type_name("FORMAT")
      ->check(oneOf({"svg", "json", "tsv", "csv", "html", "png", "pdf"}));
  app.add_option_function<std::string>(
         "-I,--input-format", [&](const std::string& word) { parseFormatName(word, input.format); },
         "Input format: auto, json, csv, tsv, newick, dir, paths (du, find), krona")
      ->type_name("FORMAT")
      ->check(oneOf({"auto", "json", "csv", "tsv", "newick", "nwk", "dir", "directory", "paths",
                     "du", "krona"}));
  app.add_option_function<std::string>(
         "--weight",
         [&](const std::string& key) {
           // Compared as typed, so a column called "None" can still be chosen. The three flags
           // belong together, one each for reading, shaping and layout; runStages sets the last
           // two itself when the tree turns out to hold no value. An empty KEY changes nothing.
           if (key == "none") {
             // Every leaf weighs the same: the readers keep no values, and
             // the layout is given no weights.
             read.noWeight = true;
             shaping.given.equalWeights = true;
             layout.equalWeights = true;
           } else if (!key.empty()) {
             read.weightKey = key;
             read.weightKeyGiven = true;
           }
         },
         "The field or column holding leaf weights (default value, then size); "
         "'none' makes every leaf weigh the same")
      ->type_name("KEY");
  app.add_flag("--equal-width", layout.equalWidth, "Rings of equal width instead of equal area");
  app.add_option_function<double>(
         "--ring-width", [&](double width) { layout.ringWidth = width; },
         "Width of the root's ring (default 10)")
      ->type_name("W")
      ->check(finiteWithin(0, 1e6, true));
  app.add_option_function<double>(
         "--ring-gap", [&](double gap) { layout.ringGap = gap; }, "Gap between rings (default 1)")
      ->type_name("G")
      ->check(finiteWithin(0, 1e6, false));
  app.add_option_function<std::string>(
         "--sort", [&](const std::string& word) { shaping.order = ORDER_WORDS.at(lowered(word)); },
         "Order of children: size (largest first; the default for folders), name, "
         "input (the default otherwise), change (with --compare: the largest growth first)")
      ->type_name("ORDER")
      ->check(oneOf({"size", "name", "input", "change"}));
  app.add_option_function<std::uint32_t>(
         "--max-depth",
         [&](std::uint32_t depth) {
           // Path lists, Krona and level columns fold while they are read.
           read.maxDepth = depth;
           shaping.given.maxDepth = depth;
         },
         "Fold nodes deeper than N into their ancestor, keeping their weight")
      ->type_name("N")
      ->check(wholeWithin(0, UINT32_MAX));
  app.add_option("--group-below", shaping.given.groupBelowDegrees,
                 "Merge siblings narrower than DEG degrees into one \"(N more)\" sector")
      ->type_name("DEG")
      ->check(finiteWithin(0, 360, false));
  app.add_option_function<unsigned int>(
         "--tree", [&](unsigned int index) { input.treeIndex = index; },
         "Which tree of a Newick file (from 1)")
      ->type_name("N")
      ->check(wholeWithin(1, UINT32_MAX));
  app.add_flag("-x,--one-file-system", read.oneFileSystem,
               "Folders: stay on the file system of INPUT");
  app.add_flag("--apparent-size", read.apparentSize,
               "Folders: count file sizes instead of the disk space they take");
  app.add_option("-j,--jobs", read.jobs, "Folders: threads to scan with (default one per core)")
      ->type_name("N")
      ->check(wholeWithin(1, 1024));
  app.add_flag_callback(
      "--si",
      [&] {
        // The picture options and the scene's unit each hold their own flag, and both have to
        // agree for sizes to be written in one way.
        picture.si = true;
        look.unit.si = true;
      },
      "Show sizes in powers of 1000 (kB, MB) instead of 1024");
  app.add_option("-s,--size", picture.size,
                 "Picture size in pixels (default 1200; PNG, PDF and HTML at most 32000)")
      ->type_name("PX")
      ->check(finiteWithin(16, 100000, false));
  app.add_option("--plugins", options.pluginFolder,
                 "Folder to look for the layout plugin in first, before those of "
                 "HALVANE_PLUGIN_PATH (separated by colons) and the installed one")
      ->type_name("DIR");
  app.add_flag("--list-plugins", options.listPlugins, "List the plugins found and exit");
  // The library's Range is used here with its description blanked, so that the help does not print
  // the bounds, just as the validators above keep theirs out.
  app.add_option("--depth", picture.pageDepth,
                 "HTML: the rings the page shows below its centre (default " +
                     std::to_string(DEFAULT_PAGE_DEPTH) +
                     "); deeper ones come into view as one zooms in, and the page can change it")
      ->type_name("N")
      ->check(CLI::Range(1u, 100000u).description(""));
  app.add_option("--title", look.title, "A title for the picture or the page")->type_name("TEXT");
  app.add_option_function<std::string>(
         "--unit",
         [&](const std::string& unit) {
           read.unit = unit;
           look.unit.unit = unit;
         },
         "The unit of the weights: a size unit (B, K or KiB, KB, M or MiB, MB, G, T) "
         "turns path lists and tables into bytes; any other word is shown with the "
         "numbers")
      ->type_name("TEXT");
  app.add_flag("--legend", look.legend,
               "Pictures: list the top-level branches with their shares beside the chart");
  app.add_option("--start-angle", look.startAngle,
                 "Pictures: where the first child starts, in degrees clockwise from 12 o'clock")
      ->type_name("DEG")
      ->check(finiteWithin(-360, 360, false));
  app.add_flag("--counterclockwise", look.counterclockwise,
               "Pictures: children follow each other counterclockwise");
  app.add_option_function<std::string>(
         "--color-by",
         [&](const std::string& what) {
           // The words are matched exactly and whatever is not depth or branch becomes Column,
           // including "items". A column whose name is one of these three words therefore cannot
           // be chosen, though "Depth" with a capital can. Column also matters to layoutUseOf,
           // which then asks for a picture that is not folded.
           look.colours = what == "depth"    ? ColourScheme::Depth
                          : what == "branch" ? ColourScheme::Branch
                                             : ColourScheme::Column;
           look.colourColumn.clear();
           input.colourColumn.reset();
           shaping.colourByItems = what == "items";
           if (shaping.colourByItems) {
             // Only the scene gets the name: input.colourColumn stays unset, so the reader is not
             // asked for a column called "items". For a real column, such as "owner", both are set
             // in the branch below.
             look.colourColumn = what;  // the counts colour as a column of numbers would
           } else if (look.colours == ColourScheme::Column) {
             look.colourColumn = what;
             input.colourColumn = what;
           }
         },
         "Pictures: colour by branch (the default), by depth, by items (the leaves under "
         "each node), or by a COLUMN of the input (categories get a palette, numbers a "
         "scale)")
      ->type_name("WHAT");
  app.add_option_function<std::string>(
         "--theme",
         [&](const std::string& theme) {
           look.theme = lowered(theme) == "dark" ? Theme::Dark : Theme::Light;
           picture.themeGiven = true;
         },
         "Pictures: light (the default) or dark")
      ->type_name("THEME")
      ->check(oneOf({"light", "dark"}));
  app.add_option_function<std::string>(
         "--background",
         [&](const std::string& background) { look.transparent = lowered(background) == "none"; },
         "Pictures: none for a transparent background")
      ->type_name("BG")
      ->check(oneOf({"auto", "none"}));
  std::string fields;  // checked after parsing, unless the run only lists the plugins
  app.add_option("--fields", fields,
                 "JSON: the fields to write, comma-separated (id, name, parent, depth, weight, "
                 "viewLayout, viewSize, viewShape, viewPolygonCoords, viewLabelPaths, "
                 "viewLabelPathsSize, x0, x1, y0, y1, inputId, inputParent)")
      ->type_name("LIST");
  app.add_flag("-q,--quiet", options.quiet, "No notes on standard error, only errors");

  // Reading tables and paths, and the meaning of values on inner nodes.
  std::string delimiter;  // checked after parsing
  app.add_option("--id", read.idColumn, "Tables: the column of the ids (default id)")
      ->type_name("COL");
  app.add_option("--parent", read.parentColumn,
                 "Tables: the column of the parent ids (default parent, parent_id, parentId)")
      ->type_name("COL");
  app.add_option("--name", read.nameColumn,
                 "Tables: the column of the names (default name, label, title)")
      ->type_name("COL");
  app.add_option("--delimiter", delimiter,
                 "Tables: the field separator, one character or 'tab' (default: found from "
                 "the header among , ; tab |)")
      ->type_name("SEP");
  app.add_option_function<std::string>(
         "--levels",
         [&](const std::string& levels) {
           read.levels.clear();
           // Splits at commas and skips empty parts. For "country,city" the comma is at 7, so the
           // first 7 characters are kept and start becomes 8; no further comma is found, so comma
           // becomes the length 12, "city" is kept, and start 13 ends the loop. "country,,city"
           // gives the same two columns.
           for (std::size_t start = 0; !levels.empty() && start <= levels.size();) {
             std::size_t comma = levels.find(',', start);
             if (comma == std::string::npos) comma = levels.size();
             if (comma > start) read.levels.push_back(levels.substr(start, comma - start));
             start = comma + 1;
           }
         },
         "Tables: each row is a path through these columns, e.g. country,city")
      ->type_name("COL,...");
  app.add_option("--path-column", read.pathColumn,
                 "Tables: each row is a path in this column (default path with -I paths)")
      ->type_name("COL");
  app.add_option("--path-sep", read.pathSeparator,
                 "Paths: the text between a path's components (default /)")
      ->type_name("SEP")
      ->check(someText("a separator: give the text between a path's components"));
  app.add_option_function<std::string>(
         "--branch-values",
         [&](const std::string& mode) {
           shaping.branchValues =
               lowered(mode) == "total" ? BranchValues::Total : BranchValues::Remainder;
         },
         "Values on inner nodes: remainder (their own part beside the children's; the "
         "default) or total (the whole subtree's; du's folder lines)")
      ->type_name("MODE")
      ->check(oneOf({"remainder", "total"}));

  try {
    // Help and version arrive as exceptions that also derive from CLI::ParseError. Their handlers
    // must stay ahead of the general one, or asking for help would be reported as a usage error
    // with status 2.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return ParseOutcome::ExitOk;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    return ParseOutcome::ExitOk;
  } catch (const CLI::CallForVersion&) {
    out << "halvane " << HALVANE_VERSION << "\n";
    return ParseOutcome::ExitOk;
  } catch (const CLI::ParseError& e) {
    printUsageError(err, usageLine(e, app));
    return ParseOutcome::ExitUsage;
  }

  // Counted rather than compared with the default, so that --depth given with the default value is
  // still known to have been given.
  options.depthGiven = app.count("--depth") > 0;
  // The count catches an explicit empty value, which has size 0 and is refused below instead of
  // being taken for an absent option.
  if (!delimiter.empty() || app.count("--delimiter") > 0) {
    // Accepts the word in any case and also a backslash followed by t, which a shell may pass on
    // as two characters. Both become a single tab before the length check; a real tab passes as it
    // is.
    if (lowered(delimiter) == "tab" || delimiter == "\\t") delimiter = "\t";
    if (delimiter.size() != 1 || delimiter == "\"" || delimiter == "\n" || delimiter == "\r") {
      printUsageError(err, "--delimiter: " + shownValue(delimiter) +
                               " is not one character other than a quote or a line break, "
                               "or 'tab'");
      return ParseOutcome::ExitUsage;
    }
    // Reached only when the option was given, so otherwise the reader's own default stands and the
    // separator is found from the header.
    read.delimiter = delimiter[0];
  }
  // -T decides first, then the extension of a real file name. For "-", no name or a name of
  // standard output, neither branch runs and the format keeps the default of OutputOptions. A name
  // such as tree.xyz is an error here, before anything is read.
  if (namedFormat) {
    options.output.format = *namedFormat;
  } else if (options.output.path != "-" && !options.output.path.empty() &&
             !namesStandardOutput(options.output.path)) {
    OutputFormat format = OutputFormat::Svg;
    if (!outputFormatOfName(options.output.path, format)) {
      printUsageError(err, "cannot tell the output format from the name " + options.output.path +
                               "; give one with -T svg|json|tsv|csv|html|png|pdf");
      return ParseOutcome::ExitUsage;
    }
    options.output.format = format;
  }
  std::string error;
  // Fills jsonFields as well as checking the list, so this call cannot be dropped as a mere test.
  // With --list-plugins it is skipped, since runStages then returns before anything is written.
  if (!options.listPlugins && !parseJsonFields(fields, options.output.jsonFields, error)) {
    printUsageError(err, error);
    return ParseOutcome::ExitUsage;
  }
  return ParseOutcome::Run;
}

}  // namespace hv
