#ifndef HALVANE_CLI_PICTURES_SVGWRITER_H
#define HALVANE_CLI_PICTURES_SVGWRITER_H

#include <cstdint>
#include <ostream>
#include <string>

#include "draw/PictureWriters.h"
#include "draw/Scene.h"
#include "layout/Drawing.h"

namespace hv {

/// What the SVG writer needs: what every picture writer needs.
using SvgOptions = PictureOptions;

/// What the SVG writer left out.
struct SvgSummary {
  std::uint32_t sectors = 0;  // sectors drawn
  std::uint32_t culled = 0;   // sectors too small to see at the picture's size, with their subtrees
  std::uint32_t labels = 0;   // labels drawn
};

/// Writes the scene as an SVG picture: a path per visible sector made of its
/// two arcs (a full ring as two circles filled by the even-odd rule), with a
/// tooltip (the path from the root, the value, the share of the whole); each
/// label as text along its path (an arc where the path is one), one text
/// per line; the title, the centre and the legend as plain text. Coordinates
/// in picture units with two decimals. False with a line in `error` when the
/// stream fails. O(shown sectors) time, output streamed in large pieces.
bool writeSceneSvg(const Scene& scene, const PictureOptions& options, std::ostream& out,
                   SvgSummary& summary, std::string& error);

/// Builds the drawing's scene as `options` say and writes it as SVG.
bool writeSvg(const Drawing& drawing, const PictureOptions& options, std::ostream& out,
              SvgSummary& summary, std::string& error);

}  // namespace hv

#endif  // HALVANE_CLI_PICTURES_SVGWRITER_H
