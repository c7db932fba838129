#!/bin/sh
# Installs the package with the command its README gives, without any
# package index, into a new virtual environment, from a copy of the
# sources (pip builds in the source folder), and uses it from there.
#   offline_install.sh PYTHON_SOURCE_DIR WORK_DIR PYTHON
set -eu
src=$1
work=$2
python=$3
rm -rf "$work"
mkdir -p "$work/python"
cp -r "$src/pyproject.toml" "$src/README.md" "$src/rq71" "$work/python/"
cd "$work"
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1
# The README's command, with ~/rq71-env as ./env:
"$python" -m venv --system-site-packages env && env/bin/pip install --no-index --no-build-isolation ./python
cd /
"$work/env/bin/python" - <<'EOF'
import pathlib
import rq71
where = pathlib.Path(rq71.__file__).resolve().parent
assert "site-packages" in str(where), where
assert (where / "py.typed").is_file()
assert rq71.library() is not None
print("installed at", where)
EOF
