"""The ImageMagick command the picture generators run."""
import pathlib
import shutil
import sys


def convert_tool():
    # Debian's binary, so that a wrapper earlier in PATH cannot change the output.
    for candidate in ("/usr/bin/convert-im6.q16", "/usr/bin/convert"):
        if pathlib.Path(candidate).exists():
            return candidate
    found = shutil.which("convert")
    if found is None:
        sys.exit("ImageMagick's convert is missing; tools/install-deps.sh assets installs it")
    return found
