// libhmi is assembled from the static libraries hmi_idl (the generated HMI
// types) and hmi_connector (the service connector); this unit only gives the
// shared library a source of its own.
