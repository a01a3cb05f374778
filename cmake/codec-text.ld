/* Added to the default linker script for the utility (INSERT: the rest of the layout stays the
 * linker's own). The frame codec and the framed link (libvendrel_link.a), about 50 KiB of code
 * that only a password run calls, go after all other code. The kernel maps a file's cached
 * pages in 64 KiB windows around each page a run faults in: amid the code that every run calls,
 * this code was mapped with its neighbours' windows (about 28 KiB of a boot-load run's or a
 * "-?"'s peak); after all of it, it is not.
 */
SECTIONS
{
  .text.link : { *libvendrel_link.a:*(.text .text.*) }
}
INSERT AFTER .text;
