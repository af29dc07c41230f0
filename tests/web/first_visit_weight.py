#!/usr/bin/env python3
"""The weight of the page's first visit: every file of the site gzipped as a server sends it.

A first visit loads the page and its program, and the offline worker then fetches every other
file of the site for its copy, so the whole site folder is what a player's connection carries.
Fails, naming each file and its size, when the sum passes the bound.

usage: first_visit_weight.py SITE_DIR BOUND_KIB
"""
import gzip
import os
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    site, bound = sys.argv[1], float(sys.argv[2])
    files = []
    for folder, _, names in os.walk(site):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, 'rb') as f:
                data = f.read()
            files.append((os.path.relpath(path, site), len(data),
                          len(gzip.compress(data, compresslevel=9, mtime=0))))
    if not files:
        sys.exit(f'first visit weight: no files in {site}')
    total = sum(packed for _, _, packed in files)
    for name, size, packed in sorted(files, key=lambda f: -f[2]):
        print(f'{packed / 1024:8.1f} KiB gzipped  {size / 1024:8.1f} KiB  {name}')
    verdict = 'within' if total <= bound * 1024 else 'past'
    print(f'{total / 1024:8.1f} KiB gzipped in all, {verdict} the bound of {bound:g} KiB')
    return 0 if total <= bound * 1024 else 1


if __name__ == '__main__':
    sys.exit(main())
