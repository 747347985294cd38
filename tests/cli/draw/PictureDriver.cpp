// Writes a picture of a sample tree, laid out by the HalVane plugin, with the
// picture writers: the browser test's page, and pictures to look at.
//
//   picture-driver html|png|pdf OUTPUT [--size N] [--generated NODES] [--si]
//                  [--title TEXT] [--depth RINGS] [--plugins DIR]
//
// Without --generated the tree is the small sample of SampleDrawing.h.

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "SampleDrawing.h"
#include "draw/PictureWriters.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: picture-driver html|png|pdf OUTPUT [--size N] [--generated NODES] "
                 "[--si] [--title TEXT] [--depth RINGS] [--plugins DIR]\n";
    return 2;
  }
  std::string format = argv[1];
  std::string output = argv[2];
  hv::PictureOptions options;
  options.title = "sample";
  std::string plugins = hv::pluginDirectory();
  long generated = 0;
  for (int i = 3; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--size" && hasValue) {
      options.size = std::atof(argv[++i]);
    } else if (arg == "--generated" && hasValue) {
      generated = std::atol(argv[++i]);
    } else if (arg == "--title" && hasValue) {
      options.title = argv[++i];
      options.look.title = options.title;
    } else if (arg == "--depth" && hasValue) {
      options.pageDepth = static_cast<unsigned>(std::atol(argv[++i]));
    } else if (arg == "--plugins" && hasValue) {
      plugins = argv[++i];
    } else if (arg == "--si") {
      options.si = true;
    } else {
      std::cerr << "picture-driver: unknown argument " << arg << "\n";
      return 2;
    }
  }
  hv::SampleTree tree = generated > 0 ? hv::generatedTree(static_cast<std::uint32_t>(generated), 7)
                                      : hv::sampleTree();
  std::string error;
  std::unique_ptr<hv::LaidOutTree> laid = hv::LaidOutTree::layOut(tree, plugins, error);
  if (!laid) {
    std::cerr << "picture-driver: " << error << "\n";
    return 1;
  }
  std::ofstream out(output, std::ios::binary);
  if (!out) {
    std::cerr << "picture-driver: cannot open " << output << "\n";
    return 1;
  }
  bool ok = false;
  if (format == "html") {
    ok = hv::writeHtml(laid->drawing, options, out, error);
  } else if (format == "png") {
    ok = hv::writePng(laid->drawing, options, out, error);
  } else if (format == "pdf") {
    ok = hv::writePdf(laid->drawing, options, out, error);
  } else {
    std::cerr << "picture-driver: unknown format " << format << "\n";
    return 2;
  }
  out.close();
  if (!ok || !out) {
    std::cerr << "picture-driver: " << (ok ? "cannot write " + output : error) << "\n";
    return 1;
  }
  return 0;
}
