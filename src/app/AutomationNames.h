#pragma once

// The names under which the automation server is reached on the session bus. They derive from
// the type library: the library name is the bus namespace, a coclass's ProgID ("library.coclass")
// names its object, and the ProgID of the coclass that raised an error is the D-Bus error name.

namespace dav::app {

inline constexpr char kLibraryName[] = "qvDAVivezev";

// Well-known bus name; the bus starts a server process for it from our service file.
inline constexpr char kBusName[] = "qvDAVivezev.DAVivezevApp";

inline constexpr char kAppInterface[] = "qvDAVivezev.IdaVivezevApp";
inline constexpr char kGroupInterface[] = "qvDAVivezev.IrwReportResultGroup";
// Release of an object by its client: the counterpart of dropping the last reference.
inline constexpr char kLifetimeInterface[] = "qvDAVivezev.IUnknown";

inline constexpr char kAppPath[] = "/qvDAVivezev/DAVivezevApp";
inline constexpr char kGroupPath[] = "/qvDAVivezev/RWReportResultGroup";

inline constexpr char kAppProgID[] = "qvDAVivezev.DAVivezevApp";
inline constexpr char kGroupProgID[] = "qvDAVivezev.RWReportResultGroup";

// The file type of result archives.
inline constexpr char kFileExtension[] = ".rwa";
inline constexpr char kFileTypeId[] = "CvDaVivezev";
inline constexpr char kFileTypeDescription[] = "Darura Vuvedi Report Result";
inline constexpr char kMimeType[] = "application/x-rwa";

} // namespace dav::app
