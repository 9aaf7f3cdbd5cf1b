/** How many accounts one Quillock keeps at a time. */
export const MAX_ACCOUNTS = 5;
