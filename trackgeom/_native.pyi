# Private: the native functions behind the package's modules (trackgeom.errors, ...). Use the
# public modules instead.

def fatal_error_class() -> type[BaseException]: ...
