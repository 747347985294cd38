#ifndef HALVANE_CLI_PICTURES_PAGEASSETS_H
#define HALVANE_CLI_PICTURES_PAGEASSETS_H

namespace hv {

/// The style sheet and the script of the interactive page, inlined into
/// every page so that it works offline. Built into the command from the
/// files of cli/draw/page/. The page's policy allows exactly these two, by
/// their SHA-256 digests in base64, worked out when they were built in.
extern const char* const PAGE_STYLE;
extern const char* const PAGE_STYLE_DIGEST;
extern const char* const PAGE_SCRIPT;
extern const char* const PAGE_SCRIPT_DIGEST;

/// The page's body around its title: the header with the title, search box,
/// buttons and breadcrumb, then the canvas the script draws on, the tooltip
/// and the status line read out by screen readers.
extern const char* const PAGE_BODY_START;
extern const char* const PAGE_BODY_END;

}  // namespace hv

#endif  // HALVANE_CLI_PICTURES_PAGEASSETS_H
