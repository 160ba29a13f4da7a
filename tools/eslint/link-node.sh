#!/bin/sh
# Run by npm ci: links the Node that package-lock.json pins for this
# machine's architecture as node_modules/.bin/node, which npm 11 does by
# itself and npm 9 (Debian 12's) does not, so that every web step finds it
# first on the PATH. Elsewhere the machine's own Node is used.
set -eu
case $(uname -m) in
  x86_64) arch=x64 ;;
  aarch64) arch=arm64 ;;
  *) arch=none ;;
esac
if [ -x "node_modules/node-linux-$arch/bin/node" ]; then
  mkdir -p node_modules/.bin
  ln -sf "../node-linux-$arch/bin/node" node_modules/.bin/node
else
  echo "link-node.sh: no pinned Node for $(uname -m); the machine's own is used" >&2
fi
