"""Prints the folder, relative to the prefix given, where this interpreter finds modules
installed under that prefix: its system folder for the prefix it was installed under (Debian's
lib/python3/dist-packages for /usr), one of its site folders under another prefix it searches
(lib/python3.11/dist-packages for /usr/local), else the user site folder of a prefix used as the
user base (lib/python3.11/site-packages, as under ~/.local or PYTHONUSERBASE)."""
import os
import site
import sys
import sysconfig

prefix = os.path.abspath(sys.argv[1])
schemes = sysconfig.get_scheme_names()
if prefix == os.path.abspath(sys.base_prefix):
    scheme = "deb_system" if "deb_system" in schemes else sysconfig.get_default_scheme()
    folder = sysconfig.get_path("platlib", scheme, vars={"base": prefix, "platbase": prefix})
else:
    searched = [path for path in site.getsitepackages() if path.startswith(prefix + os.sep)]
    folder = searched[0] if searched else sysconfig.get_path(
        "platlib", f"{os.name}_user", vars={"userbase": prefix})
print(os.path.relpath(folder, prefix))
