#!/usr/bin/env python3
"""The weight of the page's first visit: what it fetches, gzipped as a server sends it.

A first visit loads the page and its program, and the offline worker (sw.js) then fetches every
file of its list for its copy: those files and the worker itself are what a player's connection
carries. What the worker keeps only once the page asks for it (the board's script) is not among
them, and is named apart. Fails, naming each file and its size, when the sum passes the bound.

usage: first_visit_weight.py SITE_DIR BOUND_KIB
"""
import ast
import gzip
import os
import re
import sys


def worker_list(site, name):
    """The worker's list NAME (const NAME = [...];), as written into the built sw.js."""
    with open(os.path.join(site, 'sw.js'), encoding='utf-8') as f:
        found = re.search(r'^const ' + name + r' = (\[.*?\]);', f.read(), re.M | re.S)
    if not found:
        sys.exit(f'first visit weight: sw.js in {site} lists no {name}')
    return ast.literal_eval(found.group(1))


def weigh(site, name):
    with open(os.path.join(site, name), 'rb') as f:
        data = f.read()
    return name, len(data), len(gzip.compress(data, compresslevel=9, mtime=0))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    site, bound = sys.argv[1], float(sys.argv[2])
    first = sorted(set(worker_list(site, 'files')) | {'sw.js'})
    later = sorted(set(worker_list(site, 'lazyFiles')) - set(first))
    on_disk = {os.path.relpath(os.path.join(folder, n), site)
               for folder, _, names in os.walk(site) for n in names}
    unlisted = sorted(on_disk - set(first) - set(later))
    if unlisted:
        # A file the worker does not know is one the offline page would lack.
        sys.exit('first visit weight: files of the site the worker does not list: ' +
                 ', '.join(unlisted))
    files = [weigh(site, name) for name in first]
    total = sum(packed for _, _, packed in files)
    for name, size, packed in sorted(files, key=lambda f: -f[2]):
        print(f'{packed / 1024:8.1f} KiB gzipped  {size / 1024:8.1f} KiB  {name}')
    for name, size, packed in (weigh(site, name) for name in later):
        print(f'{packed / 1024:8.1f} KiB gzipped  {size / 1024:8.1f} KiB  {name} (when asked for)')
    verdict = 'within' if total <= bound * 1024 else 'past'
    print(f'{total / 1024:8.1f} KiB gzipped in all, {verdict} the bound of {bound:g} KiB')
    return 0 if total <= bound * 1024 else 1


if __name__ == '__main__':
    sys.exit(main())
