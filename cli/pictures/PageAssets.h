#ifndef HALVANE_CLI_PICTURES_PAGEASSETS_H
#define HALVANE_CLI_PICTURES_PAGEASSETS_H

namespace hv {

/// The style sheet and the script of the interactive page, inlined into
/// every page so that it works offline.
extern const char* const PAGE_STYLE;
extern const char* const PAGE_SCRIPT;

}  // namespace hv

#endif  // HALVANE_CLI_PICTURES_PAGEASSETS_H
