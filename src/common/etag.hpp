// Entity tags of the object store and the update server, normalised so that they compare with a hexadecimal
// MD5 of a local file.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// The entity tag of a listing or a manifest, normalised for comparison with a hex MD5 ("" when unknown):
// quotes (plain, HTML-escaped, escaped twice), a weak "W/" prefix and stray separators are dropped, letters
// lower-cased. Never fails.
std::string clean_s3_etag(std::string_view raw);

// True when the tag is in its normal form already (only lower-case letters, digits and "-", as the listing
// leaves every tag it reads): cleaning it again would give the same text.
bool is_clean_s3_etag(std::string_view tag);

// True when the cleaned tag is a plain MD5 (32 hex digits), not a multipart tag ("…-N") or anything else.
bool is_plain_md5(std::string_view cleaned);

}  // namespace qm
