// The app origin (config/app_origin.h), answered from the embedded asset
// table. Only the shell includes WebKit.
#pragma once

#include <webkit2/webkit2.h>

#include "config/app_origin.h"
#include "config/asset_table.h"

namespace quillock {

// True for an address of the app origin.
bool is_app_url(const char* uri);

// Registers the scheme on `context`, secure and CORS-enabled; `assets` must
// outlive the context.
void register_app_scheme(WebKitWebContext* context, const assets::EmbeddedAssetTable& assets);

}  // namespace quillock
