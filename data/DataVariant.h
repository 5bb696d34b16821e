#pragma once
// The data tree is built twice from the same sources: once for the edger
// application (target data_app, ARVEX_DATA_APP) and once for the I/O daemon
// (target data_plc, ARVEX_DATA_PLC). The target sets exactly one of the two
// as a public definition, so everything that includes these headers sees the
// same class layout as the library it links.

#if defined(ARVEX_DATA_APP) && defined(ARVEX_DATA_PLC)
#error "data tree: ARVEX_DATA_APP and ARVEX_DATA_PLC are exclusive"
#elif !defined(ARVEX_DATA_APP) && !defined(ARVEX_DATA_PLC)
#error "data tree: link data_app (edger) or data_plc (I/O daemon)"
#endif

namespace DataVariant {
#if defined(ARVEX_DATA_APP)
inline constexpr bool kEdgerApplication = true;
#else
inline constexpr bool kEdgerApplication = false;
#endif
inline constexpr bool kIoDaemon = !kEdgerApplication;
} // namespace DataVariant
