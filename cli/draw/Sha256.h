#ifndef HALVANE_CLI_DRAW_SHA256_H
#define HALVANE_CLI_DRAW_SHA256_H

#include <string>
#include <string_view>

namespace hv {

/// The SHA-256 digest of `bytes`, in standard base64 with padding: the form a
/// Content-Security-Policy names an inline script or style by
/// ('sha256-...'). Used when the page's script and style are built into the
/// command, and by the tests that check a page's policy. O(bytes).
std::string sha256Base64(std::string_view bytes);

}  // namespace hv

#endif  // HALVANE_CLI_DRAW_SHA256_H
