/* Added to the default linker script for the utility (INSERT: the rest of the layout stays the
 * linker's own). The frame codec and the framed link (libvendrel_link.a), about 50 KiB of code
 * that only a password run calls, go after all other code, .fini included (which every run
 * calls as it exits). The kernel maps a file's cached pages in 64 KiB windows around each page
 * a run faults in (the utility is linked 64 KiB-aligned, so the windows are the same in every
 * run): amid the code that every run calls, this code was mapped with the windows of its
 * neighbours; last in the code, the window that holds only its end is not mapped (32 KiB of a
 * boot-load run's peak, at the commit that added this script).
 */
SECTIONS
{
  .text.link : { *libvendrel_link.a:*(.text .text.*) }
}
INSERT AFTER .fini;
